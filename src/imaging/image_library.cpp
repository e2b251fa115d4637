#include "imaging/image_library.h"

#include "imaging/png_writer.h"

#include "platform/files.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tphcq {

namespace {

// Working images (new canvases, rotated and resized pictures) may grow
// beyond what the editor decodes, but not without bound: a wild size must
// not make the editor allocate gigabytes.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;
constexpr std::int64_t kMaxSide = std::int64_t(1) << 20;

bool plausibleSize(std::int64_t w, std::int64_t h)
{
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && std::uint64_t(w) * std::uint64_t(h) <= kMaxPixels;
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

struct JpegScan {
    int width = 0, height = 0;  // of the first frame header
    bool complete = false;      // an end marker follows the first scan
};

// Walks the markers up to the first scan, the way libjpeg reads them; true
// once a frame header gave the size, even when the file ends or goes wrong
// after it (it is then not complete).
bool scanJpeg(const std::uint8_t* data, std::size_t size, JpegScan& scan)
{
    std::size_t pos = 2;
    bool sawFrame = false;
    while (pos + 4 <= size) {
        // libjpeg skips stray bytes before a marker; so do we.
        while (pos < size && data[pos] != 0xFF) ++pos;
        while (pos < size && data[pos] == 0xFF) ++pos;
        if (pos + 3 > size) return sawFrame;
        const std::uint8_t marker = data[pos++];
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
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
        if (marker == 0xDA) {
            if (!sawFrame) return false;
            // Stuffed bytes keep 0xFF 0xD9 out of the coded data, so an
            // end marker after the first scan means the file is whole.
            for (std::size_t i = size - 1; i > pos + len; --i)
                if (data[i] == 0xD9 && data[i - 1] == 0xFF) {
                    scan.complete = true;
                    break;
                }
            return true;
        }
        if (marker == 0xD9) return sawFrame;
        pos += len;
    }
    return sawFrame;
}

std::optional<PictureHeader> probeJpeg(const std::uint8_t* data, std::size_t size)
{
    JpegScan scan;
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

// Pictures of 16 or 32 bits per channel become 8 bits, the depth every
// other operation works in.
cv::Mat toEightBit(const cv::Mat& img)
{
    if (img.empty() || img.depth() == CV_8U) return img;
    cv::Mat out;
    switch (img.depth()) {
    case CV_16U: img.convertTo(out, CV_8U, 1.0 / 257.0); break;
    case CV_16S: img.convertTo(out, CV_8U, 1.0 / 128.0, 128.0); break;
    case CV_32F:
    case CV_64F: img.convertTo(out, CV_8U, 255.0); break;
    default: img.convertTo(out, CV_8U); break;
    }
    return out;
}

int cvLineType(int lineType)
{
    switch (lineType) {
    case kLineAntiAliased: return cv::LINE_AA;
    case 4: return cv::LINE_4;
    default: return cv::LINE_8;
    }
}

// OpenCV asserts on zero and on thicknesses beyond its limit.
int lineThickness(int t) { return std::clamp(t, 1, 32767); }
int shapeThickness(int t) { return t < 0 ? cv::FILLED : std::clamp(t, 1, 32767); }

cv::Point cvPoint(Point p) { return {p.x, p.y}; }

bool drawable(const cv::Mat& img) { return !img.empty() && img.depth() == CV_8U && img.dims == 2; }

}  // namespace

// ------------------------------------------------------------ images ------

cv::Mat newImage(int rows, int cols)
{
    if (!plausibleSize(cols, rows)) return {};
    try {
        return cv::Mat::zeros(rows, cols, CV_8UC4);
    } catch (const std::exception&) {
        return {};
    }
}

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
        } else if (header->format == PictureFormat::Jpeg) {
            // A file cut short is refused: libjpeg would fill the missing
            // part with grey.
            JpegScan scan;
            if (!scanJpeg(data, size, scan) || !scan.complete) return {};
        }
        const cv::Mat buffer(1, int(size), CV_8U, const_cast<std::uint8_t*>(data));
        cv::Mat img = cv::imdecode(buffer, cv::IMREAD_UNCHANGED);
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

cv::Mat toBgra(const cv::Mat& picture)
{
    if (picture.empty()) return {};
    try {
        const cv::Mat img = toEightBit(picture);
        cv::Mat out;
        switch (img.channels()) {
        case 1: cv::cvtColor(img, out, cv::COLOR_GRAY2BGRA); break;
        case 2: {
            out.create(img.size(), CV_8UC4);
            const int fromTo[] = {0, 0, 0, 1, 0, 2, 1, 3};
            cv::mixChannels(&img, 1, &out, 1, fromTo, 4);
            break;
        }
        case 3: cv::cvtColor(img, out, cv::COLOR_BGR2BGRA); break;
        case 4: out = img; break;
        default: return {};
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

// ----------------------------------------------------------- overlay ------

namespace {

inline std::uint32_t div255(std::uint32_t x) { return (x + 127) / 255; }

// One pixel by the exact integer rule; the vector paths below must give the
// same bytes.
inline void blendPixel(std::uint8_t* dp, const std::uint8_t* sp)
{
    const std::uint32_t a = sp[3];
    if (a == 0) return;
    const std::uint32_t da = dp[3];
    if (a == 255 || da == 0) {
        std::memcpy(dp, sp, 4);
        return;
    }
    const std::uint32_t na = 255 - a;
    if (da == 255) {
        dp[0] = std::uint8_t(div255(sp[0] * a + dp[0] * na));
        dp[1] = std::uint8_t(div255(sp[1] * a + dp[1] * na));
        dp[2] = std::uint8_t(div255(sp[2] * a + dp[2] * na));
        return;
    }
    // Colours are weighted averages of the two pixels, so they divide by
    // the exact sum of the weights (in 255ths of alpha). Dividing by the
    // rounded output alpha instead can push a channel past 255, and the
    // byte then wraps to black.
    const std::uint32_t sw = a * 255;
    const std::uint32_t dw = da * na;
    const std::uint32_t den = sw + dw;
    const std::uint32_t half = den / 2;
    dp[0] = std::uint8_t((sp[0] * sw + dp[0] * dw + half) / den);
    dp[1] = std::uint8_t((sp[1] * sw + dp[1] * dw + half) / den);
    dp[2] = std::uint8_t((sp[2] * sw + dp[2] * dw + half) / den);
    dp[3] = std::uint8_t(a + div255(dw));
}

#if defined(__SSE2__)
// Eight 16-bit lanes of (s * a + d * (255 - a) + 127) / 255; every term fits
// in 16 bits, and x / 255 = (x * 0x8081) >> 23 exactly for x < 65536.
inline __m128i blendHalf(__m128i s, __m128i d, __m128i a)
{
    const __m128i full = _mm_set1_epi16(255);
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(full, a)));
    t = _mm_add_epi16(t, _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(short(0x8081))), 7);
}
#endif

// Blends n pixels of s over d. Groups of four pixels take the common cases
// whole: opaque source (copy), invisible source (skip), opaque destination
// (one vector formula that also covers alpha 0 and 255 exactly) and
// transparent destination (select).
void blendRow(std::uint8_t* d, const std::uint8_t* s, int n)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i sa = _mm_and_si128(sv, alphaMask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaMask)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), sv);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero)) == 0xFFFF) continue;
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        const __m128i da = _mm_and_si128(dv, alphaMask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(da, alphaMask)) == 0xFFFF) {
            // Alpha of each pixel into all four of its bytes.
            __m128i a = _mm_srli_epi32(sv, 24);
            a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
            a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
            const __m128i lo = blendHalf(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero),
                                         _mm_unpacklo_epi8(a, zero));
            const __m128i hi = blendHalf(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero),
                                         _mm_unpackhi_epi8(a, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i),
                             _mm_or_si128(_mm_packus_epi16(lo, hi), alphaMask));
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(da, zero)) == 0xFFFF) {
            const __m128i keep = _mm_cmpeq_epi32(sa, zero);  // invisible source pixels keep the base
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i),
                             _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, sv)));
            continue;
        }
        for (int k = 0; k < 4; ++k) blendPixel(d + 4 * (i + k), s + 4 * (i + k));
    }
#endif
    for (; i < n; ++i) blendPixel(d + 4 * i, s + 4 * i);
}

}  // namespace

void overlayImage(cv::Mat& base, const cv::Mat& picture, Point at)
{
    if (base.empty() || picture.empty() || base.type() != CV_8UC4) return;
    try {
        const cv::Mat src = picture.type() == CV_8UC4 ? picture : toBgra(picture);
        if (src.empty()) return;
        // Clip in 64 bits: positions far outside must not overflow.
        const std::int64_t x0 = std::max<std::int64_t>(0, at.x);
        const std::int64_t y0 = std::max<std::int64_t>(0, at.y);
        const std::int64_t x1 = std::min<std::int64_t>(base.cols, std::int64_t(at.x) + src.cols);
        const std::int64_t y1 = std::min<std::int64_t>(base.rows, std::int64_t(at.y) + src.rows);
        if (x0 >= x1 || y0 >= y1) return;
        const int w = int(x1 - x0);
        const int h = int(y1 - y0);
        const int sx = int(x0 - at.x);
        const int sy = int(y0 - at.y);
        // The picture may be a view of the base itself; blend from a copy then.
        cv::Mat source = src;
        if (src.datastart == base.datastart) source = src.clone();
        auto rows = [&](const cv::Range& r) {
            for (int y = r.start; y < r.end; ++y)
                blendRow(base.ptr<std::uint8_t>(int(y0) + y) + 4 * x0, source.ptr<std::uint8_t>(sy + y) + 4 * sx, w);
        };
        if (std::int64_t(w) * h >= 256 * 256)
            cv::parallel_for_(cv::Range(0, h), rows, double(h) / 16);
        else
            rows(cv::Range(0, h));
    } catch (const std::exception&) {
    }
}

// -------------------------------------------------------- adjustments ------

cv::Mat brightnessContrast(const cv::Mat& picture, int brightness, double contrast)
{
    if (picture.empty()) return {};
    try {
        const cv::Mat img = toEightBit(picture);
        cv::Mat out;
        img.convertTo(out, -1, contrast, brightness);
        const int ch = img.channels();
        if (ch == 2 || ch == 4) {
            const int fromTo[] = {ch - 1, ch - 1};
            cv::mixChannels(&img, 1, &out, 1, fromTo, 1);
        }
        return out;
    } catch (const std::exception&) {
        return picture.clone();
    }
}

void reduceOpacity(cv::Mat& picture, int amount)
{
    if (picture.empty() || picture.type() != CV_8UC4 || amount == 0) return;
    std::uint8_t table[256];
    for (int v = 0; v < 256; ++v) table[v] = cv::saturate_cast<std::uint8_t>(v - std::int64_t(amount));
    for (int y = 0; y < picture.rows; ++y) {
        std::uint8_t* r = picture.ptr<std::uint8_t>(y);
        for (int x = 0; x < picture.cols; ++x) r[4 * x + 3] = table[r[4 * x + 3]];
    }
}

cv::Mat rotateImage(const cv::Mat& picture, double degrees)
{
    if (picture.empty()) return {};
    if (!std::isfinite(degrees)) return toBgra(picture).clone();
    try {
        const cv::Mat src = toBgra(picture);
        if (src.empty()) return {};
        double turn = std::fmod(degrees, 360.0);
        if (turn < 0) turn += 360.0;
        // Quarter turns are exact pixel moves.
        const double quarter = turn / 90.0;
        const long q = std::lround(quarter);
        if (std::abs(quarter - double(q)) < 1e-9) {
            cv::Mat out;
            switch (q % 4) {
            case 0: return src.clone();
            case 1: cv::rotate(src, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
            case 2: cv::rotate(src, out, cv::ROTATE_180); break;
            default: cv::rotate(src, out, cv::ROTATE_90_CLOCKWISE); break;
            }
            return out;
        }
        const double w = src.cols, h = src.rows;
        const double rad = degrees * CV_PI / 180.0;
        const double c = std::abs(std::cos(rad)), s = std::abs(std::sin(rad));
        const double nwf = std::ceil(w * c + h * s - 1e-6);
        const double nhf = std::ceil(w * s + h * c - 1e-6);
        if (!plausibleSize(std::int64_t(nwf), std::int64_t(nhf))) return {};
        const int nw = int(nwf), nh = int(nhf);
        cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float((w - 1) / 2), float((h - 1) / 2)), degrees, 1.0);
        m.at<double>(0, 2) += (nw - 1) / 2.0 - (w - 1) / 2.0;
        m.at<double>(1, 2) += (nh - 1) / 2.0 - (h - 1) / 2.0;

        // Interpolate premultiplied colours so that the transparent
        // surroundings do not darken the picture's edges; 16 bits keep the
        // colour of faint pixels. Colour and alpha share one scale (x a x 255).
        cv::Mat pm(src.size(), CV_16UC4);
        for (int y = 0; y < src.rows; ++y) {
            const std::uint8_t* sr = src.ptr<std::uint8_t>(y);
            std::uint16_t* pr = pm.ptr<std::uint16_t>(y);
            for (int x = 0; x < src.cols; ++x) {
                const std::uint32_t a = sr[4 * x + 3];
                for (int k = 0; k < 3; ++k) pr[4 * x + k] = std::uint16_t(sr[4 * x + k] * a);
                pr[4 * x + 3] = std::uint16_t(a * 255);
            }
        }
        cv::Mat warped;
        cv::warpAffine(pm, warped, m, cv::Size(nw, nh), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        cv::Mat out(nh, nw, CV_8UC4);
        for (int y = 0; y < nh; ++y) {
            const std::uint16_t* wr = warped.ptr<std::uint16_t>(y);
            std::uint8_t* r = out.ptr<std::uint8_t>(y);
            for (int x = 0; x < nw; ++x) {
                const std::uint32_t a16 = wr[4 * x + 3];
                const std::uint32_t a = (a16 + 127) / 255;
                if (a == 0) {
                    std::memset(r + 4 * x, 0, 4);
                    continue;
                }
                for (int k = 0; k < 3; ++k)
                    r[4 * x + k] = std::uint8_t(std::min<std::uint32_t>(255, (wr[4 * x + k] * 255 + a16 / 2) / a16));
                r[4 * x + 3] = std::uint8_t(a);
            }
        }
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

cv::Mat resizeImage(const cv::Mat& picture, int width, int height)
{
    if (picture.empty() || !plausibleSize(width, height)) return {};
    try {
        cv::Mat out;
        cv::resize(picture, out, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

// ----------------------------------------------------------- drawing ------

void drawLine(cv::Mat& img, Point a, Point b, const cv::Scalar& colour, int thickness, int lineType)
{
    if (!drawable(img)) return;
    try {
        cv::line(img, cvPoint(a), cvPoint(b), colour, lineThickness(thickness), cvLineType(lineType));
    } catch (const std::exception&) {
    }
}

void drawArrow(cv::Mat& img, Point from, Point to, const cv::Scalar& colour, int thickness, int lineType,
               double tipLength)
{
    if (!drawable(img)) return;
    try {
        if (!std::isfinite(tipLength)) tipLength = 0.1;
        cv::arrowedLine(img, cvPoint(from), cvPoint(to), colour, lineThickness(thickness), cvLineType(lineType), 0,
                        tipLength);
    } catch (const std::exception&) {
    }
}

void drawRectangle(cv::Mat& img, Point topLeft, Size size, const cv::Scalar& colour, int thickness, int lineType)
{
    if (!drawable(img) || size.w <= 0 || size.h <= 0) return;
    try {
        // Corners in 64 bits, then clamped, so that a rectangle reaching far
        // outside the picture cannot overflow.
        const std::int64_t limit = std::int64_t(1) << 24;
        auto clampC = [&](std::int64_t v) { return int(std::clamp<std::int64_t>(v, -limit, limit)); };
        const cv::Point p1(clampC(topLeft.x), clampC(topLeft.y));
        const cv::Point p2(clampC(std::int64_t(topLeft.x) + size.w - 1), clampC(std::int64_t(topLeft.y) + size.h - 1));
        cv::rectangle(img, p1, p2, colour, shapeThickness(thickness), cvLineType(lineType));
    } catch (const std::exception&) {
    }
}

void drawCircle(cv::Mat& img, Point centre, int radius, const cv::Scalar& colour, int thickness, int lineType)
{
    if (!drawable(img) || radius < 0) return;
    try {
        cv::circle(img, cvPoint(centre), radius, colour, shapeThickness(thickness), cvLineType(lineType));
    } catch (const std::exception&) {
    }
}

void fillPolygon(cv::Mat& img, const std::vector<Point>& points, const cv::Scalar& colour, int lineType)
{
    if (!drawable(img) || points.empty()) return;
    try {
        std::vector<cv::Point> pts;
        pts.reserve(points.size());
        for (const Point& p : points) pts.push_back(cvPoint(p));
        const cv::Point* list[] = {pts.data()};
        const int counts[] = {int(pts.size())};
        cv::fillPoly(img, list, counts, 1, colour, cvLineType(lineType));
    } catch (const std::exception&) {
    }
}

namespace {

// Weights 1..99 count in tenths (70 is bold); larger values are already on
// the 100..900 scale.
QFont::Weight qtWeight(int weight)
{
    if (weight <= 0) return QFont::Normal;
    const int w = weight < 100 ? weight * 10 : weight;
    return QFont::Weight(std::clamp(w, 100, 900));
}

std::uint8_t channel(double v) { return cv::saturate_cast<std::uint8_t>(v); }

}  // namespace

void drawText(cv::Mat& img, const std::string& text, Point at, const cv::Scalar& colour, const TextStyle& style)
{
    if (img.empty() || text.empty() || !QGuiApplication::instance()) return;
    if (img.depth() != CV_8U || (img.channels() != 4 && img.channels() != 3)) return;
    try {
        QImage view(img.data, img.cols, img.rows, int(img.step),
                    img.channels() == 4 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
        QFont font(QString::fromStdString(style.fontName));
        font.setPixelSize(style.size > 0 ? style.size : 14);
        font.setWeight(qtWeight(style.weight));
        font.setItalic(style.italic);
        font.setUnderline(style.underline);

        QPainter painter(&view);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(font);
        painter.setPen(QColor(channel(colour[2]), channel(colour[1]), channel(colour[0]), channel(colour[3])));
        const QFontMetrics metrics(font);
        QString normalised = QString::fromUtf8(text.data(), qsizetype(text.size()));
        normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        normalised.replace(QChar('\r'), QChar('\n'));
        const QStringList lines = normalised.split(QChar('\n'));
        qint64 baseline = qint64(at.y) + metrics.ascent();
        for (const QString& line : lines) {
            if (baseline - metrics.ascent() > img.rows) break;
            if (!line.isEmpty() && baseline + metrics.descent() >= 0 && baseline < std::numeric_limits<int>::max())
                painter.drawText(QPoint(at.x, int(baseline)), line);
            baseline += metrics.lineSpacing();
        }
        painter.end();
    } catch (const std::exception&) {
    }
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
        if (!cv::imencode("." + ext, pic, out, params)) return {};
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

// -------------------------------------------------------------- video ------

namespace {

// A file goes to the ffmpeg backend first: the generic open would take a name
// with a number or a '%' in it for a numbered picture series.
// Through the ffmpeg backend only, by the absolute path: no other backend
// gets the name, so a name with '%', '!' or ':' in it is never read as a
// picture series, a pipeline or a protocol. A regular file must be there.
bool openFile(cv::VideoCapture& capture, const std::string& path)
{
    if (path.empty()) return false;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec || !std::filesystem::is_regular_file(absolute, ec)) return false;
    return capture.open(absolute.string(), cv::CAP_FFMPEG) && capture.isOpened();
}

}  // namespace

bool openCamera(cv::VideoCapture& capture, int device)
{
    try {
        if (device == 0) {
            const char* standIn = std::getenv("TPHCQ_CAMERA");
            if (standIn && *standIn) return openFile(capture, standIn);
        }
        if (device < 0) return false;
        return capture.open(device) && capture.isOpened();
    } catch (const std::exception&) {
        return false;
    }
}

bool openVideoFile(cv::VideoCapture& capture, const std::string& path)
{
    try {
        return openFile(capture, path);
    } catch (const std::exception&) {
        return false;
    }
}

cv::Mat readVideoFrame(cv::VideoCapture& capture) { return toBgra(readVideoFrameDecoded(capture)); }


double videoProperty(cv::VideoCapture& capture, int property)
{
    try {
        if (!capture.isOpened()) return std::numeric_limits<double>::quiet_NaN();
        return capture.get(property);
    } catch (const std::exception&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

cv::Mat readVideoFrameDecoded(cv::VideoCapture& capture)
{
    try {
        if (!capture.isOpened()) return {};
        cv::Mat frame;
        if (!capture.read(frame) || frame.empty() || frame.depth() != CV_8U) return {};
        return frame;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace tphcq
