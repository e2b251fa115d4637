#include "imaging/image_codecs.h"

#include "imaging/image_raster.h"
#include "imaging/png_jpeg_decoders.h"
#include "imaging/png_writer.h"

#include "platform/files.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <limits>

namespace tphcq {

namespace {

// OpenCV's codec module brings GDAL, DICOM, OpenEXR and a hundred more
// libraries with it. Loading them when the program starts was most of the
// start-up of programs that may never decode a picture (tphcq-cli --help,
// a render of shapes and text: PNG at the composite save's compression is
// the editor's own writer). So the module is opened on the first decode or
// encode that needs it, and its two entry points are looked up by their
// symbol names; the types come from OpenCV's own declarations.
struct OpenCvCodecs {
    using Decode = decltype(static_cast<cv::Mat (*)(cv::InputArray, int)>(&cv::imdecode));
    using Encode = decltype(static_cast<bool (*)(const cv::String&, cv::InputArray, std::vector<uchar>&,
                                                 const std::vector<int>&)>(&cv::imencode));
    Decode decode = nullptr;
    Encode encode = nullptr;
};

const OpenCvCodecs& openCvCodecs()
{
    static const OpenCvCodecs codecs = [] {
        OpenCvCodecs c;
        void* module = dlopen(TPHCQ_OPENCV_IMGCODECS_SONAME, RTLD_LAZY);
        if (!module) return c;
        c.decode = reinterpret_cast<OpenCvCodecs::Decode>(dlsym(module, "_ZN2cv8imdecodeERKNS_11_InputArrayEi"));
        c.encode = reinterpret_cast<OpenCvCodecs::Encode>(
            dlsym(module, "_ZN2cv8imencodeERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_11_InputArray"
                          "ERSt6vectorIhSaIhEERKSB_IiSaIiEE"));
        return c;
    }();
    return codecs;
}

std::uint16_t le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v)
{
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = std::uint8_t(v >> (8 * i));
}

// ---------------------------------------------------------------- BMP ------

enum class BmpResult { Decoded, Unsupported, Corrupt };

struct MaskField {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;  // mask >> shift

    explicit MaskField(std::uint32_t m = 0) : mask(m)
    {
        if (m == 0) return;
        while (((m >> shift) & 1u) == 0) ++shift;
        max = m >> shift;
    }
    bool present() const { return mask != 0; }
    bool isByte() const { return max == 0xFF; }
    std::uint8_t value(std::uint32_t px) const
    {
        // A channel without bits (some writers give green or alpha a zero
        // mask) has no value to scale: it reads as 0.
        if (max == 0) return 0;
        std::uint32_t v = (px & mask) >> shift;
        if (max == 0xFF) return std::uint8_t(v);
        return std::uint8_t((std::uint64_t(v) * 255 + max / 2) / max);
    }
};

// Decodes the BMP kinds the editor writes and other programs commonly write
// (uncompressed 24-bit, 32-bit with or without an alpha mask). Other kinds
// (palettes, RLE, 16-bit) are left to OpenCV, but only after their header
// passed the same size checks.
BmpResult decodeBmp(const std::uint8_t* data, std::size_t size, cv::Mat& out)
{
    out.release();
    if (!data || size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return BmpResult::Corrupt;
    const std::uint32_t offBits = le32(data + 10);
    const std::uint32_t dibSize = le32(data + 14);
    if (dibSize < 12 || std::uint64_t(14) + dibSize > size) return BmpResult::Corrupt;
    if (dibSize < 40) {
        // The old OS/2 core header: 16-bit dimensions, palette kinds only in
        // practice. Check the size and let OpenCV read it.
        if (!pictureSizeAllowed(le16(data + 18), le16(data + 20))) return BmpResult::Corrupt;
        return BmpResult::Unsupported;
    }
    const std::int32_t width = std::int32_t(le32(data + 18));
    const std::int32_t rawHeight = std::int32_t(le32(data + 22));
    const int bitCount = le16(data + 28);
    const std::uint32_t compression = le32(data + 30);
    if (rawHeight == std::numeric_limits<std::int32_t>::min()) return BmpResult::Corrupt;
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -std::int64_t(rawHeight) : rawHeight;
    if (!pictureSizeAllowed(width, height)) return BmpResult::Corrupt;

    constexpr std::uint32_t kRgb = 0, kBitfields = 3, kAlphaBitfields = 6;
    const bool plain24 = bitCount == 24 && compression == kRgb;
    const bool kind32 =
        bitCount == 32 && (compression == kRgb || compression == kBitfields || compression == kAlphaBitfields);
    // Compressions beyond RLE and bit fields (embedded JPEG or PNG, CMYK)
    // are nothing the general decoder reads either.
    if (!plain24 && !kind32) return compression <= kBitfields ? BmpResult::Unsupported : BmpResult::Corrupt;

    std::uint64_t headerEnd = 14 + std::uint64_t(dibSize);
    MaskField red(0x00FF0000), green(0x0000FF00), blue(0x000000FF), alpha(0);
    bool alphaByHeuristic = false;
    if (kind32 && compression != kRgb) {
        // Masks sit in the header from the V2 header on; after a plain
        // 40-byte header they follow it.
        std::uint64_t maskAt = 14 + 40;
        const int maskCount = compression == kAlphaBitfields ? 4 : 3;
        if (dibSize == 40) headerEnd += 4 * maskCount;
        if (maskAt + 4 * maskCount > size) return BmpResult::Corrupt;
        red = MaskField(le32(data + maskAt));
        green = MaskField(le32(data + maskAt + 4));
        blue = MaskField(le32(data + maskAt + 8));
        if (compression == kAlphaBitfields || dibSize >= 56) {
            if (maskAt + 16 > size) return BmpResult::Corrupt;
            alpha = MaskField(le32(data + maskAt + 12));
        }
        if (!red.present() && !green.present() && !blue.present()) return BmpResult::Corrupt;
    } else if (kind32) {
        alphaByHeuristic = true;
    }
    if (offBits < headerEnd || offBits > size) return BmpResult::Corrupt;

    const std::uint64_t rowBytes = ((std::uint64_t(width) * bitCount + 31) / 32) * 4;
    if (rowBytes * std::uint64_t(height) > size - offBits) return BmpResult::Corrupt;

    const int w = width;
    const int h = int(height);
    const std::uint8_t* pixels = data + offBits;
    auto rowAt = [&](int y) { return pixels + rowBytes * std::uint64_t(topDown ? y : h - 1 - y); };

    try {
        if (plain24) {
            out.create(h, w, CV_8UC3);
            for (int y = 0; y < h; ++y) std::memcpy(out.ptr(y), rowAt(y), std::size_t(w) * 3);
            return BmpResult::Decoded;
        }
        out.create(h, w, CV_8UC4);
        const bool byteMasks = red.isByte() && green.isByte() && blue.isByte() && red.shift == 16 && green.shift == 8 &&
                               blue.shift == 0 && (!alpha.present() || (alpha.isByte() && alpha.shift == 24));
        if (byteMasks || alphaByHeuristic) {
            bool anyAlpha = false;
            for (int y = 0; y < h; ++y) {
                std::memcpy(out.ptr(y), rowAt(y), std::size_t(w) * 4);
                if (alphaByHeuristic && !anyAlpha) {
                    const std::uint8_t* r = out.ptr(y);
                    for (int x = 0; x < w; ++x)
                        if (r[4 * x + 3]) {
                            anyAlpha = true;
                            break;
                        }
                }
            }
            // Without an alpha mask the fourth byte is padding; old writers
            // fill it with zero, so only a picture that uses it has alpha.
            const bool opaque = alphaByHeuristic ? !anyAlpha : !alpha.present();
            if (opaque)
                for (int y = 0; y < h; ++y) {
                    std::uint8_t* r = out.ptr(y);
                    for (int x = 0; x < w; ++x) r[4 * x + 3] = 255;
                }
            return BmpResult::Decoded;
        }
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = rowAt(y);
            std::uint8_t* dst = out.ptr(y);
            for (int x = 0; x < w; ++x) {
                const std::uint32_t px = le32(src + 4 * x);
                dst[4 * x] = blue.value(px);
                dst[4 * x + 1] = green.value(px);
                dst[4 * x + 2] = red.value(px);
                dst[4 * x + 3] = alpha.present() ? alpha.value(px) : 255;
            }
        }
        return BmpResult::Decoded;
    } catch (const std::exception&) {
        out.release();
        return BmpResult::Corrupt;
    }
}

// ------------------------------------------------------ header probe ------

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

std::optional<PictureHeader> probePng(const std::uint8_t* data, std::size_t size)
{
    // The first chunk must be IHDR, 13 bytes long.
    if (size < 24 || be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
    const std::uint32_t w = be32(data + 16), h = be32(data + 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return std::nullopt;
    return PictureHeader{PictureFormat::Png, int(w), int(h)};
}

struct JpegFrame {
    int width = 0, height = 0;  // of the first frame header
};

// Walks the markers up to the first scan, the way libjpeg reads them; true
// once a frame header gave the size, even when the file ends or goes wrong
// after it (the decoder then refuses it).
bool scanJpeg(const std::uint8_t* data, std::size_t size, JpegFrame& scan)
{
    std::size_t pos = 2;
    bool sawFrame = false;
    while (pos + 4 <= size) {
        // libjpeg skips stray bytes before a marker, any number of fill
        // bytes 0xFF, and 0xFF 0x00 (a stuffed zero out of place) as no
        // marker at all; so do we.
        while (pos < size && data[pos] != 0xFF) ++pos;
        while (pos < size && data[pos] == 0xFF) ++pos;
        if (pos + 3 > size) return sawFrame;
        const std::uint8_t marker = data[pos++];
        if (marker == 0x00 || marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        const std::size_t len = (std::size_t(data[pos]) << 8) | data[pos + 1];
        if (len < 2 || pos + len > size) return sawFrame;
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof && !sawFrame) {
            if (len < 7) return false;
            scan.height = (data[pos + 3] << 8) | data[pos + 4];
            scan.width = (data[pos + 5] << 8) | data[pos + 6];
            // Height 0 (left to a later DNL marker) is nothing libjpeg reads.
            if (scan.width == 0 || scan.height == 0) return false;
            sawFrame = true;
        }
        if (marker == 0xDA) return sawFrame;
        if (marker == 0xD9) return sawFrame;
        pos += len;
    }
    return sawFrame;
}

std::optional<PictureHeader> probeJpeg(const std::uint8_t* data, std::size_t size)
{
    JpegFrame scan;
    if (!scanJpeg(data, size, scan)) return std::nullopt;
    return PictureHeader{PictureFormat::Jpeg, scan.width, scan.height};
}

std::optional<PictureHeader> probeBmp(const std::uint8_t* data, std::size_t size)
{
    if (size < 26) return std::nullopt;
    const std::uint32_t offBits = le32(data + 10);
    const std::uint32_t dibSize = le32(data + 14);
    // The core header (12 bytes) or an info header of 40 bytes or more (up
    // to the 124 of the fifth version, with room for longer ones); the
    // pixels start after the header, inside the file.
    const bool core = dibSize == 12;
    if (!core && (dibSize < 40 || dibSize > 1024)) return std::nullopt;
    if (std::uint64_t(14) + dibSize > size || offBits < 14 + dibSize || offBits > size) return std::nullopt;
    const int bitCount = core ? le16(data + 24) : le16(data + 28);
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return std::nullopt;
    if (core) {
        const int w = le16(data + 18), h = le16(data + 20);
        if (w == 0 || h == 0) return std::nullopt;
        return PictureHeader{PictureFormat::Bmp, w, h};
    }
    const std::int32_t w = std::int32_t(le32(data + 18));
    const std::int32_t h = std::int32_t(le32(data + 22));
    // A negative height means rows from the top down; INT_MIN has no size.
    if (w <= 0 || h == 0 || h == std::numeric_limits<std::int32_t>::min()) return std::nullopt;
    return PictureHeader{PictureFormat::Bmp, w, h < 0 ? -h : h};
}

}  // namespace

bool pictureSizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           std::uint64_t(width) * std::uint64_t(height) <= kMaxPicturePixels;
}

std::optional<PictureHeader> probePicture(const std::uint8_t* data, std::size_t size)
{
    if (!data) return std::nullopt;
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return probePng(data, size);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return probeJpeg(data, size);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return probeBmp(data, size);
    return std::nullopt;
}

cv::Mat decodeImage(const std::uint8_t* data, std::size_t size)
{
    if (!data || size == 0 || size > std::size_t(std::numeric_limits<int>::max())) return {};
    try {
        // Only the three formats the editor offers get past here: OpenCV
        // would hand anything else to whichever decoder claims it (TIFF,
        // WebP, DICOM, EXR...), none of them reviewed for hostile files.
        const std::optional<PictureHeader> header = probePicture(data, size);
        if (!header || !pictureSizeAllowed(header->width, header->height)) return {};
        if (header->format == PictureFormat::Bmp) {
            cv::Mat bmp;
            const BmpResult r = decodeBmp(data, size, bmp);
            if (r == BmpResult::Decoded) return bmp;
            if (r == BmpResult::Corrupt) return {};
        }
        // A JPEG cut short is refused by the direct decoder (libjpeg would
        // fill the missing part with grey), which reads every JPEG through
        // before the image library sees one.
        if (header->format != PictureFormat::Bmp) {
            cv::Mat direct;
            const DirectDecode r = header->format == PictureFormat::Png
                                       ? decodePngDirect(data, size, header->width, header->height, direct)
                                       : decodeJpegDirect(data, size, header->width, header->height, direct);
            if (r == DirectDecode::Decoded) return direct;
            if (r == DirectDecode::Corrupt) return {};
        }
        const cv::Mat buffer(1, int(size), CV_8U, const_cast<std::uint8_t*>(data));
        const auto imdecode = openCvCodecs().decode;
        if (!imdecode) return {};
        cv::Mat img = imdecode(buffer, cv::IMREAD_UNCHANGED);
        if (img.empty() || img.dims != 2 || img.cols != header->width || img.rows != header->height ||
            img.channels() > 4)
            return {};
        return toEightBit(img);
    } catch (const std::exception&) {
        return {};
    }
}

cv::Mat readImage(const std::string& path)
{
    const auto bytes = readFileUpTo(path, kMaxPictureFileBytes).bytes;
    if (!bytes) return {};
    return decodeImage(*bytes);
}

// ----------------------------------------------------------- encoding ------

std::vector<std::uint8_t> encodeImage(const cv::Mat& img, const std::string& extension, int paramId, int value)
{
    if (img.empty()) return {};
    std::string ext = extension;
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext.empty()) return {};
    try {
        if (ext == "bmp") return matToBmp(img);
        cv::Mat pic = toEightBit(img);
        std::vector<int> params;
        if (paramId >= 0) params = {paramId, value};
        if (ext == "jpg" || ext == "jpeg" || ext == "jpe") {
            // JPEG has no alpha; the colour bytes stay as they are.
            if (pic.channels() == 4) cv::cvtColor(pic, pic, cv::COLOR_BGRA2BGR);
            else if (pic.channels() == 2) pic = [&] { cv::Mat g; cv::extractChannel(pic, g, 0); return g; }();
            ext = "jpg";
        } else if (ext == "png" && paramId == kPngCompression && value >= 9) {
            // The strongest setting is the composite save's: the editor's own
            // writer gets the smallest file in a fraction of zlib's time.
            return encodePng(pic);
        } else if (pic.channels() == 2) {
            pic = toBgra(pic);
        }
        std::vector<std::uint8_t> out;
        const auto imencode = openCvCodecs().encode;
        if (!imencode || !imencode("." + ext, pic, out, params)) return {};
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

bool writeImage(const std::string& path, const cv::Mat& img, int paramId, int value)
{
    const std::string ext = extensionOf(path);
    if (ext == path || ext.find('/') != std::string::npos) return false;
    const auto bytes = encodeImage(img, ext, paramId, value);
    if (bytes.empty()) return false;
    return writeFileAtomically(path, bytes);
}

std::vector<std::uint8_t> matToBmp(const cv::Mat& img)
{
    if (img.empty() || img.dims != 2) return {};
    try {
        cv::Mat pic = toEightBit(img);
        if (pic.channels() == 1) cv::cvtColor(pic, pic, cv::COLOR_GRAY2BGR);
        else if (pic.channels() == 2) pic = toBgra(pic);
        if (pic.channels() != 3 && pic.channels() != 4) return {};
        const bool alpha = pic.channels() == 4;
        const std::uint64_t w = pic.cols, h = pic.rows;
        const std::uint64_t rowBytes = alpha ? w * 4 : ((w * 24 / 8 + 3) / 4) * 4;
        const std::uint64_t headerSize = alpha ? 108 : 40;
        const std::uint64_t offset = 14 + headerSize;
        const std::uint64_t total = offset + rowBytes * h;
        if (total > 0xFFFFFFFFull) return {};

        std::vector<std::uint8_t> out(total, 0);
        out[0] = 'B';
        out[1] = 'M';
        put32(out, 2, std::uint32_t(total));
        put32(out, 10, std::uint32_t(offset));
        put32(out, 14, std::uint32_t(headerSize));
        put32(out, 18, std::uint32_t(w));
        put32(out, 22, std::uint32_t(h));  // positive: bottom-up rows
        put16(out, 26, 1);
        put16(out, 28, alpha ? 32 : 24);
        put32(out, 30, alpha ? 3 : 0);  // BI_BITFIELDS : BI_RGB
        put32(out, 34, std::uint32_t(rowBytes * h));
        put32(out, 38, 2835);  // 72 dpi
        put32(out, 42, 2835);
        if (alpha) {
            put32(out, 54, 0x00FF0000);
            put32(out, 58, 0x0000FF00);
            put32(out, 62, 0x000000FF);
            put32(out, 66, 0xFF000000);
            put32(out, 70, 0x73524742);  // LCS_sRGB
        }
        const std::size_t copy = std::size_t(w) * pic.channels();
        for (std::uint64_t y = 0; y < h; ++y)
            std::memcpy(out.data() + offset + rowBytes * (h - 1 - y), pic.ptr(int(y)), copy);
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

cv::Mat bmpToMat(const std::uint8_t* data, std::size_t size)
{
    cv::Mat out;
    if (decodeBmp(data, size, out) != BmpResult::Decoded) return {};
    return out;
}

}  // namespace tphcq
