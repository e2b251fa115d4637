// Pictures made to cost memory or time, or to pass as whole when they are
// not: each is refused (or decoded right) by the reader the editor,
// tphcq-cli and the player share, with the peak memory of a whole run of
// tphcq-cli bounded where a forged length asks for gigabytes.
#include "imaging/image_library.h"
#include "imaging/png_jpeg_decoders.h"

#include "test_support.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace tphcq {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
using test::TempDir;

const Bytes8 kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

Bytes8 ihdr(std::uint32_t w, std::uint32_t h)
{
    Bytes8 d;
    test::appendBe32(d, w);
    test::appendBe32(d, h);
    d.insert(d.end(), {8, 0, 0, 0, 0});  // 8-bit grey
    return d;
}

// 44 bytes: a 1 x 1 PNG whose next chunk declares `length` bytes and holds
// three.
Bytes8 pngDeclaring(const char* type, std::uint32_t length)
{
    Bytes8 png = kPngSignature;
    test::appendPngChunk(png, "IHDR", ihdr(1, 1));
    test::appendBe32(png, length);
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), {'a', 'b', 'c'});
    return png;
}

// A valid grey PNG of w x h from the image library, then its IDAT's
// checksum broken when asked: the header reads well, the data does not.
Bytes8 greyPng(int w, int h, bool brokenChecksum)
{
    cv::Mat grey(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grey.at<uchar>(y, x) = uchar(x * 7 + y * 3);
    Bytes8 png;
    EXPECT_TRUE(cv::imencode(".png", grey, png));
    if (brokenChecksum) {
        for (std::size_t at = 8; at + 12 <= png.size();) {
            const std::uint32_t len = std::uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
            if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0) {
                png[at + 8 + len] ^= 0x5A;  // first byte of its CRC
                break;
            }
            at += 12 + len;
        }
    }
    return png;
}

cv::Mat colourful(int w, int h)
{
    cv::Mat img(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 9), uchar(y * 13), uchar(x * y));
    return img;
}

Bytes8 jpegOf(const cv::Mat& img, bool progressive)
{
    Bytes8 jpeg;
    EXPECT_TRUE(cv::imencode(".jpg", img, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90, cv::IMWRITE_JPEG_PROGRESSIVE, progressive}));
    return jpeg;
}

// Where each marker segment of a JPEG starts (at its 0xFF), up to and with
// the first SOS; then the start of every later marker that is no restart
// marker, stuffed zero or fill.
std::vector<std::size_t> markersOf(const Bytes8& j, std::uint8_t marker)
{
    std::vector<std::size_t> at;
    for (std::size_t i = 2; i + 1 < j.size(); ++i)
        if (j[i] == 0xFF && j[i + 1] == marker) at.push_back(i);
    return at;
}

Bytes8 insertAt(Bytes8 bytes, std::size_t at, const Bytes8& what)
{
    bytes.insert(bytes.begin() + std::ptrdiff_t(at), what.begin(), what.end());
    return bytes;
}

// A progressive JPEG with `extra` empty scans before its end: each an AC
// scan of the first component that holds no data at all.
Bytes8 jpegWithEmptyScans(const Bytes8& progressive, int extra)
{
    const Bytes8 emptyScan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00};
    Bytes8 scans;
    for (int i = 0; i < extra; ++i) scans.insert(scans.end(), emptyScan.begin(), emptyScan.end());
    return insertAt(progressive, progressive.size() - 2, scans);
}

TEST(HostilePictures, PngChunksLongerThanTheFileOrBeyondTheLimitsAreRefused)
{
    struct Case {
        const char* what;
        Bytes8 png;
    };
    const Bytes8 whole = greyPng(8, 8, false);
    Bytes8 bigText = kPngSignature;
    test::appendPngChunk(bigText, "IHDR", ihdr(1, 1));
    test::appendPngChunk(bigText, "tEXt", Bytes8(kMaxPngChunkBytes + 1, 'x'));
    const std::vector<Case> cases = {
        {"tEXt of 2 GB", pngDeclaring("tEXt", 0x7FFFFFF0u)},
        {"zTXt of 2 GB", pngDeclaring("zTXt", 0x7FFFFFF0u)},
        {"iTXt of 2 GB", pngDeclaring("iTXt", 0x7FFFFFF0u)},
        {"unknown ancillary chunk of 2 GB", pngDeclaring("prVt", 0x7FFFFFF0u)},
        {"length beyond 2^31", pngDeclaring("tEXt", 0xFFFFFFF0u)},
        {"a text chunk of 8 MiB and a byte", bigText},
        {"broken checksum of the data", greyPng(8, 8, true)},
        // A chunk after the data that is longer than the file: the image
        // library's own decoder (16-bit pictures) is spared it too.
        {"over-long chunk after IEND's place", insertAt(whole, whole.size() - 12, Bytes8{0x7F, 0, 0, 0, 't', 'E', 'X', 't'})},
    };
    ASSERT_EQ(pngDeclaring("tEXt", 1).size(), 44u);
    for (const Case& c : cases) {
        ASSERT_TRUE(probePicture(c.png)) << c.what << ": the header alone reads well";
        EXPECT_TRUE(decodeImage(c.png).empty()) << c.what;
    }
    // Within the limits, a text chunk just below 8 MiB; text chunks beyond
    // the number kept are passed over, and the picture still decodes.
    const Bytes8 tail(whole.begin() + 33, whole.end());  // the grey picture's chunks after IHDR
    Bytes8 picture = kPngSignature;
    test::appendPngChunk(picture, "IHDR", ihdr(8, 8));
    test::appendPngChunk(picture, "tEXt", Bytes8(kMaxPngChunkBytes - 1, 'x'));
    for (int i = 0; i < 2000; ++i) test::appendPngChunk(picture, "tEXt", {'k', 0, 'v'});
    picture.insert(picture.end(), tail.begin(), tail.end());
    const cv::Mat decoded = decodeImage(picture);
    ASSERT_FALSE(decoded.empty());
    EXPECT_EQ(cv::norm(decoded, decodeImage(whole), cv::NORM_INF), 0);
}

TEST(HostilePictures, ProgressiveJpegOfTooManyScansIsRefusedAndOneWithinTheLimitDecodes)
{
    const cv::Mat img = colourful(64, 48);
    const Bytes8 progressive = jpegOf(img, true);
    ASSERT_FALSE(decodeImage(progressive).empty());
    const int scans = int(markersOf(progressive, 0xDA).size());
    ASSERT_GT(scans, 1);
    struct Case {
        int extra;
        bool decodes;
    };
    for (const Case c : {Case{kMaxJpegScans - scans, true}, Case{kMaxJpegScans - scans + 1, false}, Case{5000, false}}) {
        const Bytes8 file = jpegWithEmptyScans(progressive, c.extra);
        const cv::Mat got = decodeImage(file);
        EXPECT_EQ(!got.empty(), c.decodes) << scans + c.extra << " scans";
        // Within the limit, libjpeg's pixels, as the image library has them
        // (an empty scan reads zeros into its first block).
        if (c.decodes && !got.empty())
            EXPECT_EQ(cv::norm(got, cv::imdecode(file, cv::IMREAD_UNCHANGED), cv::NORM_INF), 0);
    }
}

TEST(HostilePictures, JpegsCutShortAreRefusedWhateverBytesFollow)
{
    const cv::Mat img = colourful(96, 64);
    const Bytes8 progressive = jpegOf(img, true);
    const Bytes8 baseline = jpegOf(img, false);
    const std::vector<std::size_t> sos = markersOf(progressive, 0xDA);
    ASSERT_GE(sos.size(), 3u);
    // Cut inside the third scan, past a comment holding FF D9 that stands
    // between the second and third.
    const Bytes8 comment = {0xFF, 0xFE, 0x00, 0x06, 'x', 0xFF, 0xD9, 'y'};
    Bytes8 commented = insertAt(progressive, sos[2], comment);
    commented.resize(sos[2] + comment.size() + 20);
    // Cut inside the only scan, then a comment whose length takes in the
    // first byte of an end marker after it: the bytes end in FF D9, and
    // libjpeg reads past the end.
    Bytes8 swallowed(baseline.begin(), baseline.begin() + std::ptrdiff_t(baseline.size() * 6 / 10));
    while (swallowed.back() == 0xFF) swallowed.pop_back();
    swallowed.insert(swallowed.end(), {0xFF, 0xFE, 0x00, 0x03, 0xFF, 0xD9});
    Bytes8 plainCut(progressive.begin(), progressive.end() - 40);
    Bytes8 noEnd(baseline.begin(), baseline.end() - 2);
    struct Case {
        const char* what;
        Bytes8 jpeg;
    };
    for (const Case& c : {Case{"FF D9 in a comment", commented}, Case{"end marker swallowed", swallowed},
                          Case{"cut short", plainCut}, Case{"without its end marker", noEnd}}) {
        ASSERT_TRUE(probePicture(c.jpeg)) << c.what;
        EXPECT_TRUE(decodeImage(c.jpeg).empty()) << c.what;
    }
    // Whole, both decode.
    EXPECT_FALSE(decodeImage(progressive).empty());
    EXPECT_FALSE(decodeImage(baseline).empty());
}

TEST(HostilePictures, FillBytesAndStuffedZerosBetweenSegmentsAreSkippedAsLibjpegSkipsThem)
{
    const cv::Mat img = colourful(40, 30);
    for (const bool progressive : {false, true}) {
        const Bytes8 jpeg = jpegOf(img, progressive);
        const cv::Mat expected = decodeImage(jpeg);
        ASSERT_FALSE(expected.empty());
        const std::size_t dqt = markersOf(jpeg, 0xDB).at(0);
        for (const Bytes8& stray : {Bytes8{0xFF, 0x00}, Bytes8{0xFF, 0xFF, 0xFF}, Bytes8{0xFF, 0x00, 0xFF, 0x00}}) {
            const Bytes8 file = insertAt(jpeg, dqt, stray);
            const auto header = probePicture(file);
            ASSERT_TRUE(header) << stray.size() << " stray bytes";
            EXPECT_EQ(header->width, 40);
            EXPECT_EQ(header->height, 30);
            const cv::Mat got = decodeImage(file);
            ASSERT_FALSE(got.empty()) << stray.size() << " stray bytes";
            EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0);
            // The image library reads it alike.
            EXPECT_EQ(cv::norm(cv::imdecode(file, cv::IMREAD_UNCHANGED), expected, cv::NORM_INF), 0);
        }
    }
}

TEST(HostilePictures, SixteenBitPicturesRoundToEightBitsAsVOver257)
{
    cv::Mat deep(1, 6, CV_16UC1);
    const std::uint16_t values[] = {0, 128, 129, 32896, 65407, 65535};
    for (int i = 0; i < 6; ++i) deep.at<std::uint16_t>(0, i) = values[i];
    Bytes8 png;
    ASSERT_TRUE(cv::imencode(".png", deep, png));
    const cv::Mat got = decodeImage(png);
    ASSERT_EQ(got.type(), CV_8UC1);
    // v / 257 to the nearest: 128 / 257 = 0.498, 129 / 257 = 0.502.
    const int expected[] = {0, 0, 1, 128, 255, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got.at<uchar>(0, i), expected[i]) << values[i];
}

// The peak resident memory of a child that decodes the bytes once, above
// that of one decoding a tiny picture, in MiB.
long peakMiBAbove(const Bytes8& bytes, const Bytes8& tiny)
{
    auto peak = [](const Bytes8& b) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Only what the child itself allocates counts from here.
            const cv::Mat img = decodeImage(b);
            ::_exit(img.empty() ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        return usage.ru_maxrss / 1024;  // KiB to MiB
    };
    return peak(bytes) - peak(tiny);
}

TEST(HostilePictures, ForgedLengthsCostNoMoreThanAFewMegabytes)
{
    const Bytes8 tiny = greyPng(2, 2, false);
    EXPECT_LT(peakMiBAbove(pngDeclaring("tEXt", 0x7FFFFFF0u), tiny), 100);
    EXPECT_LT(peakMiBAbove(pngDeclaring("zTXt", 0x7FFFFFF0u), tiny), 100);
    EXPECT_LT(peakMiBAbove(pngDeclaring("iCCP", 0x7FFFFFF0u), tiny), 100);
}

}  // namespace
}  // namespace tphcq
