// Writes the hostile pictures the reader must refuse or decode right, each
// as the background of a two-frame draft, for measuring what a whole run of
// tphcq-cli or the player costs on them (bench/hostile_pictures.sh):
//
//   tphcq-bench-hostile FOLDER
//     -> FOLDER/<case>.hccg for every case, FOLDER/<case>.png|.jpg the
//        picture alone, FOLDER/none.hccg the draft without a picture,
//        FOLDER/scans.package a self-playing package of two
//        8192 x 4096 frames with as many scans
//
// png-text-2g: a 44-byte PNG whose text chunk declares 2 GB; jpeg-scans:
// a progressive 8192 x 8192 grey JPEG with 10,000 empty scans (about
// 150 KB); jpeg-cut-comment and jpeg-cut-swallowed: JPEGs cut short with
// the bytes FF D9 after the cut; jpeg-ff00: a whole JPEG with FF 00 between
// two segments; png-bad-crc: a 32 x 32 PNG whose data's checksum is broken.
#include "document/draft.h"
#include "export/player_package.h"
#include "platform/files.h"

#include <libdeflate.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tphcq;

namespace {

using Bytes8 = std::vector<std::uint8_t>;

void be32(Bytes8& b, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}

void chunk(Bytes8& png, const char* type, const Bytes8& data)
{
    be32(png, std::uint32_t(data.size()));
    const std::size_t at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    be32(png, libdeflate_crc32(0, png.data() + at, 4 + data.size()));
}

Bytes8 pngTextOf2G()
{
    Bytes8 png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes8 ihdr;
    be32(ihdr, 1);
    be32(ihdr, 1);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    be32(png, 0x7FFFFFF0u);
    png.insert(png.end(), {'t', 'E', 'X', 't', 'a', 'b', 'c'});
    return png;
}

std::size_t firstMarker(const Bytes8& j, std::uint8_t marker, std::size_t from = 2)
{
    for (std::size_t i = from; i + 1 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == marker) return i;
    return j.size();
}

Bytes8 encoded(const cv::Mat& img, bool progressive)
{
    Bytes8 out;
    cv::imencode(".jpg", img, out, {cv::IMWRITE_JPEG_QUALITY, 90, cv::IMWRITE_JPEG_PROGRESSIVE, progressive ? 1 : 0});
    return out;
}

cv::Mat busy(int w, int h)
{
    cv::Mat img(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 9), uchar(y * 13), uchar(x * y));
    return img;
}

bool writeDraft(const std::string& path, const Bytes8& background)
{
    Document doc;
    doc.canvas = {64, 48};
    doc.frames.assign(2, FrameAttributes{});
    // The writer stores the bytes of a background it holds; these are never
    // decoded here.
    doc.background.present = background.empty() ? 0 : 1;
    if (!background.empty()) doc.background.picture = cv::Mat(1, 1, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    const DraftEncodeResult draft = encodeDraft(doc, Bytes(background), DraftWork{}, 2);
    return draft.error.empty() && writeFileAtomically(path, draft.bytes);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || !makeFolders(argv[1])) {
        std::fprintf(stderr, "usage: tphcq-bench-hostile FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    struct Case {
        std::string name;
        std::string ext;
        Bytes8 bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"png-text-2g", "png", pngTextOf2G()});

    const Bytes8 emptyScan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00};
    Bytes8 many;
    for (int i = 0; i < 10000; ++i) many.insert(many.end(), emptyScan.begin(), emptyScan.end());
    auto withScans = [&](int w, int h) {
        Bytes8 jpeg = encoded(cv::Mat(h, w, CV_8UC1, cv::Scalar(128)), true);
        jpeg.insert(jpeg.end() - 2, many.begin(), many.end());
        return jpeg;
    };
    const Bytes8 scans = withScans(8192, 8192);
    cases.push_back({"jpeg-scans", "jpg", scans});

    const Bytes8 progressive = encoded(busy(96, 64), true);
    const Bytes8 baseline = encoded(busy(96, 64), false);
    std::size_t third = firstMarker(progressive, 0xDA);
    third = firstMarker(progressive, 0xDA, third + 2);
    third = firstMarker(progressive, 0xDA, third + 2);
    Bytes8 commented(progressive.begin(), progressive.begin() + std::ptrdiff_t(third));
    commented.insert(commented.end(), {0xFF, 0xFE, 0x00, 0x06, 'x', 0xFF, 0xD9, 'y'});
    commented.insert(commented.end(), progressive.begin() + std::ptrdiff_t(third),
                     progressive.begin() + std::ptrdiff_t(third + 20));
    cases.push_back({"jpeg-cut-comment", "jpg", commented});
    Bytes8 swallowed(baseline.begin(), baseline.begin() + std::ptrdiff_t(baseline.size() * 6 / 10));
    while (swallowed.back() == 0xFF) swallowed.pop_back();
    swallowed.insert(swallowed.end(), {0xFF, 0xFE, 0x00, 0x03, 0xFF, 0xD9});
    cases.push_back({"jpeg-cut-swallowed", "jpg", swallowed});
    Bytes8 stuffed = baseline;
    const std::size_t dqt = firstMarker(stuffed, 0xDB);
    stuffed.insert(stuffed.begin() + std::ptrdiff_t(dqt), {0xFF, 0x00});
    cases.push_back({"jpeg-ff00", "jpg", stuffed});

    Bytes8 crc;
    cv::imencode(".png", busy(32, 32), crc);
    for (std::size_t at = 8; at + 12 <= crc.size();) {
        const std::uint32_t len = std::uint32_t(crc[at]) << 24 | crc[at + 1] << 16 | crc[at + 2] << 8 | crc[at + 3];
        if (std::memcmp(crc.data() + at + 4, "IDAT", 4) == 0) {
            crc[at + 8 + len] ^= 0xFF;
            break;
        }
        at += 12 + len;
    }
    cases.push_back({"png-bad-crc", "png", crc});

    for (const Case& c : cases) {
        if (!writeFileAtomically(folder + "/" + c.name + "." + c.ext, c.bytes) ||
            !writeDraft(folder + "/" + c.name + ".hccg", c.bytes)) {
            std::fprintf(stderr, "tphcq-bench-hostile: cannot write %s\n", c.name.c_str());
            return 1;
        }
    }
    // The base: the same draft without a picture.
    if (!writeDraft(folder + "/none.hccg", {})) return 1;
    PlayerPackage package;
    // The largest canvas a package may have (kMaxCanvasPixels).
    const Bytes8 frame = withScans(8192, 4096);
    package.width = 8192;
    package.height = 4096;
    package.frameDurationMs = 40;
    package.frames = {frame, frame};
    if (!writeFileAtomically(folder + "/scans.package", encodePackage(package, 0))) return 1;
    return 0;
}
