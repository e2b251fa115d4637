/*
 * Brings pictures to 8-bit B, G, R, A and then blends, adjusts, rotates or scales them. Blending
 * and rotation pass their input through toBgra, which in turn uses toEightBit; both may hand back
 * the caller's own pixels, so code that writes takes a copy or a new image first. overlayImage
 * clips the picture to the base and gives each row to blendRow, which falls back on blendPixel
 * where its vector cases don't fit. overlayImage and reduceOpacity change their argument in place,
 * while the other operations return their result, with an empty image as the usual sign of
 * failure.
 */
#include "imaging/image_raster.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tphcq {

namespace {

// Working images (new canvases, rotated and resized pictures) may grow
// beyond what the editor decodes, but not without bound: a wild size must
// not make the editor allocate gigabytes.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;
// Bounding each side first keeps the product in plausibleSize at 2^40 or less, so it can't
// overflow 64 bits.
constexpr std::int64_t kMaxSide = std::int64_t(1) << 20;

bool plausibleSize(std::int64_t w, std::int64_t h)
{
    // Both limits matter: 16384 x 16384 is exactly 2^28 pixels and passes, while 20000 x 20000 has
    // acceptable sides but 400,000,000 pixels and is refused.
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && std::uint64_t(w) * std::uint64_t(h) <= kMaxPixels;
}

}  // namespace

// ------------------------------------------------------------ images ------

cv::Mat newImage(int rows, int cols)
{
    // plausibleSize takes the width first, so the arguments swap places here.
    if (!plausibleSize(cols, rows)) return {};
    try {
        return cv::Mat::zeros(rows, cols, CV_8UC4);
    } catch (const std::exception&) {
        return {};
    }
}

cv::Mat toEightBit(const cv::Mat& img)
{
    // An 8-bit picture comes back as a header on the same pixels, not a copy, so writing to the
    // result would change the input.
    if (img.empty() || img.depth() == CV_8U) return img;
    cv::Mat out;
    switch (img.depth()) {
    // 65535 / 257 is exactly 255, so the full 16-bit range maps onto the full 8-bit range.
    case CV_16U: img.convertTo(out, CV_8U, 1.0 / 257.0); break;
    case CV_16S: img.convertTo(out, CV_8U, 1.0 / 128.0, 128.0); break;
    case CV_32F:
    // Floating-point pictures are taken to run from 0 to 1; convertTo saturates, so 2.0 also ends
    // at 255 and negative values at 0.
    case CV_64F: img.convertTo(out, CV_8U, 255.0); break;
    default: img.convertTo(out, CV_8U); break;
    }
    return out;
}

bool hasTransparentPixel(const cv::Mat& picture)
{
    // Only CV_8UC4 is examined; any other type answers false without a look at its pixels.
    if (picture.empty() || picture.type() != CV_8UC4) return false;
    for (int y = 0; y < picture.rows; ++y) {
        const cv::Vec4b* row = picture.ptr<cv::Vec4b>(y);
        for (int x = 0; x < picture.cols; ++x)
            if (row[x][3] != 255) return true;
    }
    return false;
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
            // Pairs of source and target channel: channel 0 is copied to B, G and R, and channel 1
            // becomes the alpha.
            const int fromTo[] = {0, 0, 0, 1, 0, 2, 1, 3};
            cv::mixChannels(&img, 1, &out, 1, fromTo, 4);
            break;
        }
        case 3: cv::cvtColor(img, out, cv::COLOR_BGR2BGRA); break;
        // Shares the pixels with the input when that was already 8-bit, which is why rotateImage
        // clones before returning an unrotated picture.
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

// Rounds to the nearest whole number: 127 gives 0 and 128 gives 1. No ties arise because 255 is
// odd.
inline std::uint32_t div255(std::uint32_t x) { return (x + 127) / 255; }

// One pixel by the exact integer rule; the vector paths below must give the
// same bytes.
inline void blendPixel(std::uint8_t* dp, const std::uint8_t* sp)
{
    const std::uint32_t a = sp[3];
    // Leaving here for alpha 0 also guarantees that the divisor further down is at least 255,
    // never zero.
    if (a == 0) return;
    const std::uint32_t da = dp[3];
    if (a == 255 || da == 0) {
        std::memcpy(dp, sp, 4);
        return;
    }
    const std::uint32_t na = 255 - a;
    // With an opaque destination the weights add up to 255 x 255, so the general formula shrinks
    // to one division by 255 and the alpha stays 255.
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
    // Example with both alphas 128: sw is 32640, dw is 128 x 127 = 16256 and den is 48896. Source
    // 255 over destination 0 gives 170, and the output alpha is 128 + 64 = 192.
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
    // The high half of the product drops 16 bits and the shift 7 more, making 23. With s 200, d
    // 100 and a 128, t is 38427 and the result 150. The multiply must be the unsigned one, as both
    // factors can exceed 32767.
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
        // A mask of 0xFFFF means all 16 bytes matched, so the shortcut is taken only if all four
        // pixels qualify.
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
            // Two shifts spread the value: 0x00000080 becomes 0x00008080, then 0x80808080.
            a = _mm_or_si128(a, _mm_slli_epi32(a, 8));
            a = _mm_or_si128(a, _mm_slli_epi32(a, 16));
            // Interleaving with zero widens bytes to 16-bit lanes, so each half carries two
            // pixels.
            const __m128i lo = blendHalf(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero),
                                         _mm_unpacklo_epi8(a, zero));
            const __m128i hi = blendHalf(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero),
                                         _mm_unpackhi_epi8(a, zero));
            // The formula also ran over the alpha bytes, where source alpha 128 over 255 yields
            // 191; the OR puts them back to 255.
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
        // Groups with mixed or partial destination alphas go pixel by pixel.
        for (int k = 0; k < 4; ++k) blendPixel(d + 4 * (i + k), s + 4 * (i + k));
    }
#endif
    // Handles the last one to three pixels, or the whole row when there is no SSE2.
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
        // Columns of the picture cut off at the left. With at.x -30, a picture 100 wide and a base
        // 50 wide, x0 is 0, x1 is 50, w is 50 and sx is 30.
        const int sx = int(x0 - at.x);
        const int sy = int(y0 - at.y);
        // The picture may be a view of the base itself; blend from a copy then.
        cv::Mat source = src;
        // datastart marks the start of the whole buffer even for a sub-rectangle, so two different
        // views of one image are still recognised as sharing memory.
        if (src.datastart == base.datastart) source = src.clone();
        auto rows = [&](const cv::Range& r) {
            for (int y = r.start; y < r.end; ++y)
                blendRow(base.ptr<std::uint8_t>(int(y0) + y) + 4 * x0, source.ptr<std::uint8_t>(sy + y) + 4 * sx, w);
        };
        // Small overlays stay on the calling thread. Larger ones ask for stripes of about 16 rows;
        // each row is written by one stripe only, so no locking is needed.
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
        // This scales the alpha channel too, so it is copied back from img below. With contrast
        // 1.5 and brightness 10, 100 becomes 160 and 200 saturates to 255.
        img.convertTo(out, -1, contrast, brightness);
        const int ch = img.channels();
        if (ch == 2 || ch == 4) {
            const int fromTo[] = {ch - 1, ch - 1};
            cv::mixChannels(&img, 1, &out, 1, fromTo, 1);
        }
        return out;
    } catch (const std::exception&) {
        // On failure the caller gets an unchanged copy, in the original depth, rather than an
        // empty image.
        return picture.clone();
    }
}

void reduceOpacity(cv::Mat& picture, int amount)
{
    if (picture.empty() || picture.type() != CV_8UC4 || amount == 0) return;
    std::uint8_t table[256];
    // Subtracting in 64 bits keeps extreme amounts from overflowing int. Amount 40 turns 255 into
    // 215 and 30 into 0; amount -40 turns 230 into 255.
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
        // fmod keeps the sign of its input, so -90 must be lifted to 270 here.
        if (turn < 0) turn += 360.0;
        // Quarter turns are exact pixel moves.
        const double quarter = turn / 90.0;
        const long q = std::lround(quarter);
        if (std::abs(quarter - double(q)) < 1e-9) {
            cv::Mat out;
            // q can be 4 when the angle lies just below 360; the remainder sends it to the
            // unrotated case.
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
        // Bounding box of the turned rectangle: 100 x 50 at 30 degrees needs 112 x 94. Subtracting
        // 1e-6 stops floating-point noise from adding an empty row or column.
        const double nwf = std::ceil(w * c + h * s - 1e-6);
        const double nhf = std::ceil(w * s + h * c - 1e-6);
        if (!plausibleSize(std::int64_t(nwf), std::int64_t(nhf))) return {};
        const int nw = int(nwf), nh = int(nhf);
        cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float((w - 1) / 2), float((h - 1) / 2)), degrees, 1.0);
        // Moves the old centre onto the new one, measured between pixel centres: widths 100 and
        // 112 give a shift of 55.5 - 49.5 = 6.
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
                // The largest value is 255 x 255 = 65025, which fits in 16 bits.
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
                // Rounding to zero happens for a16 up to 127, so the division below never sees a
                // zero divisor.
                if (a == 0) {
                    std::memset(r + 4 * x, 0, 4);
                    continue;
                }
                // Undoes the premultiplication. An opaque 200 at half coverage arrives as 25500
                // with a16 32512 and comes out as 200 again, with alpha 127. The cap catches
                // interpolation rounding that would lift a channel above 255.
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
    // Sizes beyond the limits of plausibleSize are refused too. The picture isn't converted, so
    // the result keeps its depth and channel count.
    if (picture.empty() || !plausibleSize(width, height)) return {};
    try {
        cv::Mat out;
        cv::resize(picture, out, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace tphcq
