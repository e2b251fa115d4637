#include "imaging/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tphcq {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// One IDAT may hold up to 2^31 - 1 bytes; far smaller pieces keep every
// length well inside that.
constexpr std::size_t kIdatPiece = std::size_t(1) << 30;

void putBe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t n)
{
    std::uint8_t head[8];
    putBe32(head, std::uint32_t(n));
    std::memcpy(head + 4, type, 4);
    out.insert(out.end(), head, head + 8);
    if (n) out.insert(out.end(), data, data + n);
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (n) crc = libdeflate_crc32(crc, data, n);
    std::uint8_t tail[4];
    putBe32(tail, crc);
    out.insert(out.end(), tail, tail + 4);
}

// Row y in PNG sample order (R, G, B, A instead of OpenCV's B, G, R, A).
void pngOrderRow(const cv::Mat& img, int y, std::uint8_t* dst)
{
    const std::uint8_t* src = img.ptr<std::uint8_t>(y);
    const int w = img.cols;
    switch (img.channels()) {
    case 3:
        for (int x = 0; x < w; ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
        break;
    case 4:
        for (int x = 0; x < w; ++x) {
            std::uint32_t px;
            std::memcpy(&px, src + 4 * x, 4);
            // Little-endian B, G, R, A: swap the low and third bytes.
            px = (px & 0xFF00FF00u) | ((px >> 16) & 0xFFu) | ((px & 0xFFu) << 16);
            std::memcpy(dst + 4 * x, &px, 4);
        }
        break;
    default: std::memcpy(dst, src, std::size_t(w) * std::size_t(img.channels())); break;
    }
}

inline std::uint8_t paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

// The four predicting filters of one row, each with the sum of its bytes
// read as signed magnitudes (the usual guess at which filter deflates best).
// cur and prev point bpp bytes into buffers whose first bpp bytes are zero,
// so the left neighbours of the first pixel read as zero without a branch.
struct Candidates {
    std::vector<std::uint8_t> sub, up, avg, paeth;
    explicit Candidates(std::size_t n) : sub(n), up(n), avg(n), paeth(n) {}
};

std::uint64_t magnitude(const std::uint8_t* v, std::size_t n)
{
    std::uint64_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_min_epu8(x, _mm_sub_epi8(zero, x)), zero));
    }
    sum = std::uint64_t(_mm_cvtsi128_si64(acc)) + std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
#endif
    for (; i < n; ++i) sum += std::min<unsigned>(v[i], 256u - v[i]);
    return sum;
}

void filterCandidates(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, std::size_t bpp,
                      Candidates& c)
{
    // The left neighbours, indexed like cur and prev (never cur[i - bpp],
    // whose unsigned index would wrap for the first pixel).
    const std::uint8_t* curLeft = cur - bpp;
    const std::uint8_t* prevLeft = prev - bpp;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    auto paethHalf = [&](__m128i x, __m128i a, __m128i b, __m128i cc) {
        const __m128i db = _mm_sub_epi16(b, cc);  // p - a
        const __m128i da = _mm_sub_epi16(a, cc);  // p - b
        const __m128i dc = _mm_add_epi16(db, da);  // p - c
        const __m128i pa = _mm_max_epi16(db, _mm_sub_epi16(zero, db));
        const __m128i pb = _mm_max_epi16(da, _mm_sub_epi16(zero, da));
        const __m128i pc = _mm_max_epi16(dc, _mm_sub_epi16(zero, dc));
        const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
        const __m128i notB = _mm_cmpgt_epi16(pb, pc);
        const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, cc));
        const __m128i pred = _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
        return _mm_sub_epi16(x, pred);
    };
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(curLeft + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        const __m128i cc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prevLeft + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c.sub.data() + i), _mm_sub_epi8(x, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c.up.data() + i), _mm_sub_epi8(x, b));
        // _mm_avg_epu8 rounds up; the filter wants the floor.
        const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c.avg.data() + i), _mm_sub_epi8(x, avg));
        const __m128i lo = paethHalf(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(a, zero),
                                     _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(cc, zero));
        const __m128i hi = paethHalf(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(a, zero),
                                     _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(cc, zero));
        // Differences wrap modulo 256: keep the low byte of each lane.
        const __m128i mask = _mm_set1_epi16(0xFF);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c.paeth.data() + i),
                         _mm_packus_epi16(_mm_and_si128(lo, mask), _mm_and_si128(hi, mask)));
    }
#endif
    for (; i < n; ++i) {
        const int x = cur[i], a = curLeft[i], b = prev[i], cc = prevLeft[i];
        c.sub[i] = std::uint8_t(x - a);
        c.up[i] = std::uint8_t(x - b);
        c.avg[i] = std::uint8_t(x - ((a + b) >> 1));
        c.paeth[i] = std::uint8_t(x - paeth(a, b, cc));
    }
}

std::size_t zeroCount(const std::uint8_t* v, std::size_t n)
{
    std::size_t count = 0, i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        count += std::size_t(__builtin_popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero)))));
    }
#endif
    for (; i < n; ++i) count += v[i] == 0;
    return count;
}

// Filters rows [begin, end) into out, which holds 1 + n bytes per row;
// returns how many of the filtered bytes are zero.
std::size_t filterRows(const cv::Mat& img, int begin, int end, std::size_t n, std::size_t bpp, std::uint8_t* out)
{
    std::size_t zeros = 0;
    std::vector<std::uint8_t> a(bpp + n, 0), b(bpp + n, 0);
    std::uint8_t* cur = a.data() + bpp;
    std::uint8_t* prev = b.data() + bpp;
    if (begin > 0) pngOrderRow(img, begin - 1, prev);
    Candidates c(n);
    for (int y = begin; y < end; ++y) {
        pngOrderRow(img, y, cur);
        filterCandidates(cur, prev, n, bpp, c);
        const std::uint8_t* choices[5] = {cur, c.sub.data(), c.up.data(), c.avg.data(), c.paeth.data()};
        int best = 0;
        std::uint64_t bestSum = magnitude(cur, n);
        for (int f = 1; f < 5 && bestSum > 0; ++f) {
            const std::uint64_t s = magnitude(choices[f], n);
            if (s < bestSum) {
                bestSum = s;
                best = f;
            }
        }
        std::uint8_t* row = out + std::size_t(y) * (n + 1);
        row[0] = std::uint8_t(best);
        std::memcpy(row + 1, choices[best], n);
        zeros += zeroCount(row + 1, n);
        std::swap(cur, prev);
    }
    return zeros;
}

// Rows [begin, end) as they are, each behind filter byte 0.
void unfilteredRows(const cv::Mat& img, int begin, int end, std::size_t n, std::uint8_t* out)
{
    for (int y = begin; y < end; ++y) {
        std::uint8_t* row = out + std::size_t(y - begin) * (n + 1);
        row[0] = 0;
        pngOrderRow(img, y, row + 1);
    }
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// ------------------------------------------------- joining deflate parts ----
//
// libdeflate compresses whole buffers into complete streams, each ending in a
// block marked final. To let every core compress, the rows are cut into parts
// compressed on their own and spliced into the one stream PNG wants: the
// final mark of every part but the last is cleared and an empty stored block
// brings the next part to a byte boundary. Finding the mark takes a walk over
// the part's blocks, decoding their codes without producing any bytes.

class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t position() const { return pos_; }
    bool overrun() const { return pos_ > size_ * 8; }
    // The next n (up to 24) bits without taking them; bits past the end read
    // as zero, and overrun() tells once they are taken.
    std::uint32_t peek(int n) const
    {
        const std::size_t at = pos_ >> 3;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4 && at + i < size_; ++i) v |= std::uint32_t(data_[at + i]) << (8 * i);
        return (v >> (pos_ & 7)) & ((1u << n) - 1);
    }
    void skip(std::size_t n) { pos_ += n; }
    std::uint32_t bits(int n)
    {
        const std::uint32_t v = peek(n);
        pos_ += std::size_t(n);
        return v;
    }
    void toByte() { pos_ = (pos_ + 7) & ~std::size_t(7); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

constexpr int kMaxCodeBits = 15;

// A canonical prefix code: how many codes each length has and the symbols in
// code order; decoding walks the lengths one bit at a time.
struct PrefixCode {
    std::uint16_t count[kMaxCodeBits + 1] = {};
    std::uint16_t symbol[320] = {};

    bool build(const std::uint8_t* lengths, int n)
    {
        std::fill(std::begin(count), std::end(count), 0);
        for (int i = 0; i < n; ++i) ++count[lengths[i]];
        count[0] = 0;
        std::uint16_t offset[kMaxCodeBits + 2] = {};
        for (int len = 1; len <= kMaxCodeBits; ++len) offset[len + 1] = std::uint16_t(offset[len] + count[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i]) symbol[offset[lengths[i]]++] = std::uint16_t(i);
        // An over-subscribed code is no code at all.
        int left = 1;
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            left = 2 * left - count[len];
            if (left < 0) return false;
        }
        return true;
    }

    int decode(BitReader& in) const
    {
        const std::uint32_t next = in.peek(kMaxCodeBits);
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxCodeBits; ++len) {
            code |= int((next >> (len - 1)) & 1u);
            const int c = count[len];
            if (code - c < first) {
                in.skip(std::size_t(len));
                return symbol[index + (code - first)];
            }
            index += c;
            first = (first + c) << 1;
            code <<= 1;
        }
        return -1;
    }
};

constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool skipCodes(BitReader& in, const PrefixCode& lit, const PrefixCode& dist)
{
    for (;;) {
        const int sym = lit.decode(in);
        if (sym < 0 || in.overrun()) return false;
        if (sym < 256) continue;
        if (sym == 256) return true;
        if (sym - 257 >= 29) return false;
        in.skip(kLengthExtra[sym - 257]);
        const int d = dist.decode(in);
        if (d < 0 || d >= 30) return false;
        in.skip(kDistanceExtra[d]);
    }
}

// Bit positions of the last block's header and of the end of the stream.
struct StreamEnds {
    std::size_t lastHeader = 0;
    std::size_t end = 0;
};

bool findStreamEnds(const std::uint8_t* data, std::size_t size, StreamEnds& ends)
{
    BitReader in(data, size);
    PrefixCode lit, dist;
    std::uint8_t lengths[288 + 32];
    for (;;) {
        ends.lastHeader = in.position();
        const bool final = in.bits(1);
        const std::uint32_t type = in.bits(2);
        if (type == 0) {
            in.toByte();
            const std::uint32_t len = in.bits(16);
            if ((in.bits(16) ^ 0xFFFFu) != len) return false;
            in.skip(std::size_t(len) * 8);
        } else if (type == 1) {
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            std::fill(lengths + 288, lengths + 318, 5);
            if (!lit.build(lengths, 288) || !dist.build(lengths + 288, 30) || !skipCodes(in, lit, dist)) return false;
        } else if (type == 2) {
            const int nlit = int(in.bits(5)) + 257, ndist = int(in.bits(5)) + 1, nlen = int(in.bits(4)) + 4;
            static const std::uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
            std::uint8_t codeLengths[19] = {};
            for (int i = 0; i < nlen; ++i) codeLengths[order[i]] = std::uint8_t(in.bits(3));
            PrefixCode lenCode;
            if (nlit > 286 || ndist > 30 || !lenCode.build(codeLengths, 19)) return false;
            for (int i = 0; i < nlit + ndist;) {
                const int sym = lenCode.decode(in);
                if (sym < 0 || in.overrun()) return false;
                if (sym < 16) {
                    lengths[i++] = std::uint8_t(sym);
                    continue;
                }
                int repeat;
                std::uint8_t value = 0;
                if (sym == 16) {
                    if (i == 0) return false;
                    value = lengths[i - 1];
                    repeat = 3 + int(in.bits(2));
                } else if (sym == 17) {
                    repeat = 3 + int(in.bits(3));
                } else {
                    repeat = 11 + int(in.bits(7));
                }
                if (i + repeat > nlit + ndist) return false;
                while (repeat--) lengths[i++] = value;
            }
            if (!lit.build(lengths, nlit) || !dist.build(lengths + nlit, ndist) || !skipCodes(in, lit, dist))
                return false;
        } else {
            return false;
        }
        if (in.overrun()) return false;
        if (final) {
            ends.end = in.position();
            return true;
        }
    }
}

// Appends one part to the stream; unless it is the last, it is made to
// continue into the next part, which then starts on a byte boundary.
bool appendPart(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& part, bool last)
{
    StreamEnds ends;
    if (!findStreamEnds(part.data(), part.size(), ends)) return false;
    const std::size_t at = out.size();
    if (last) {
        out.insert(out.end(), part.begin(), part.begin() + std::ptrdiff_t((ends.end + 7) / 8));
        return true;
    }
    // The cleared final mark, then an empty stored block: three zero header
    // bits after the end, zero padding to the byte, lengths 0 and ~0.
    const std::size_t keep = (ends.end + 3 + 7) / 8;
    out.resize(at + keep, 0);
    std::memcpy(out.data() + at, part.data(), std::min(keep, part.size()));
    out[at + (ends.lastHeader >> 3)] &= std::uint8_t(~(1u << (ends.lastHeader & 7)));
    for (std::size_t bit = ends.end; bit < keep * 8; ++bit) out[at + (bit >> 3)] &= std::uint8_t(~(1u << (bit & 7)));
    const std::uint8_t stored[4] = {0x00, 0x00, 0xFF, 0xFF};
    out.insert(out.end(), stored, stored + 4);
    return true;
}

// Filtered bytes per part. The parts depend on the picture alone, never on
// the number of cores, so a picture always gives the same file; each cut
// costs a few hundred bytes at most (the next part starts without the
// previous 32 KiB to refer back to).
constexpr std::size_t kPartBytes = std::size_t(2) << 20;
constexpr std::size_t kMaxParts = 64;

// One way to deflate a part: its rows filtered one by one as above, or left
// unfiltered, at a libdeflate level.
struct Attempt {
    bool unfiltered;
    int level;
};

// The composite save's choice. libdeflate level 8 searches deepest within
// the time the save may take (about twice OpenCV's quickest PNG). On flat
// parts, where nearly every filtered byte is zero, unfiltered rows let level
// 9 find whole runs of shapes again and again, often several per cent
// shorter (and on flat pictures OpenCV's quickest PNG is so quick that no
// third try fits); the shorter result is kept.
constexpr Attempt kBusyAttempts[] = {{false, 8}};
constexpr Attempt kFlatAttempts[] = {{false, 8}, {true, 9}};
constexpr std::size_t kFlatZeroPercent = 95;

// Large scratch buffers are left uninitialised: zeroing them cost as much as
// deflating a flat picture, and the output buffer is mostly never touched.
std::unique_ptr<std::uint8_t[]> scratch(std::size_t n) { return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[n]); }

std::vector<std::uint8_t> deflatePart(const std::uint8_t* data, std::size_t size, int level)
{
    std::unique_ptr<libdeflate_compressor, CompressorFree> c(libdeflate_alloc_compressor(std::clamp(level, 0, 12)));
    if (!c) return {};
    const std::size_t bound = libdeflate_deflate_compress_bound(c.get(), size);
    const auto z = scratch(bound);
    const std::size_t n = libdeflate_deflate_compress(c.get(), data, size, z.get(), bound);
    return std::vector<std::uint8_t>(z.get(), z.get() + n);
}

// oneLevel < 0: the composite save's choice above; otherwise filtered rows
// at that level alone.
std::vector<std::uint8_t> writePng(const cv::Mat& img, int oneLevel)
{
    if (img.empty() || img.dims != 2 || img.depth() != CV_8U || img.channels() > 4) return {};
    try {
        const std::size_t bpp = std::size_t(img.channels());
        const std::size_t n = std::size_t(img.cols) * bpp;
        const int h = img.rows;
        if (n + 1 > std::size_t(1) << 31) return {};

        // Every part filters and compresses its own band of rows. The bytes
        // the stream inflates to end up in `rows`, filtered or not.
        const std::size_t total = std::size_t(h) * (n + 1);
        const int parts = int(std::min({(total + kPartBytes - 1) / kPartBytes, kMaxParts, std::size_t(h)}));
        auto rows = scratch(total);
        std::vector<std::vector<std::uint8_t>> deflated(static_cast<std::size_t>(parts));
        cv::parallel_for_(
            cv::Range(0, parts),
            [&](const cv::Range& r) {
                for (int p = r.start; p < r.end; ++p) {
                    const int y0 = int(std::int64_t(h) * p / parts), y1 = int(std::int64_t(h) * (p + 1) / parts);
                    std::uint8_t* band = rows.get() + std::size_t(y0) * (n + 1);
                    const std::size_t bandBytes = std::size_t(y1 - y0) * (n + 1);
                    const std::size_t zeros = filterRows(img, y0, y1, n, bpp, rows.get());
                    const Attempt single{false, oneLevel};
                    const bool flat = zeros * 100 >= std::size_t(y1 - y0) * n * kFlatZeroPercent;
                    const Attempt* attempts = oneLevel >= 0 ? &single : flat ? kFlatAttempts : kBusyAttempts;
                    const std::size_t count =
                        oneLevel >= 0 ? 1 : flat ? std::size(kFlatAttempts) : std::size(kBusyAttempts);
                    std::vector<std::uint8_t>& best = deflated[std::size_t(p)];
                    std::unique_ptr<std::uint8_t[]> unfiltered;
                    bool bestUnfiltered = false;
                    for (std::size_t k = 0; k < count; ++k) {
                        if (attempts[k].unfiltered && !unfiltered) {
                            unfiltered = scratch(bandBytes);
                            unfilteredRows(img, y0, y1, n, unfiltered.get());
                        }
                        std::vector<std::uint8_t> z =
                            deflatePart(attempts[k].unfiltered ? unfiltered.get() : band, bandBytes, attempts[k].level);
                        if (!z.empty() && (best.empty() || z.size() < best.size())) {
                            best.swap(z);
                            bestUnfiltered = attempts[k].unfiltered;
                        }
                    }
                    if (bestUnfiltered) std::memcpy(band, unfiltered.get(), bandBytes);
                }
            },
            parts);
        for (const auto& part : deflated)
            if (part.empty()) return {};

        // zlib wrapper: deflate with a 32 KiB window, "maximum compression".
        std::vector<std::uint8_t> z = {0x78, 0xDA};
        for (int p = 0; p < parts; ++p)
            if (!appendPart(z, deflated[std::size_t(p)], p == parts - 1)) return {};
        deflated = {};
        std::uint8_t adler[4];
        putBe32(adler, libdeflate_adler32(1, rows.get(), total));
        z.insert(z.end(), adler, adler + 4);
        rows.reset();

        std::vector<std::uint8_t> out;
        out.reserve(8 + 25 + z.size() + 12 * (z.size() / kIdatPiece + 1) + 12);
        out.insert(out.end(), kSignature, kSignature + 8);
        std::uint8_t ihdr[13];
        putBe32(ihdr, std::uint32_t(img.cols));
        putBe32(ihdr + 4, std::uint32_t(img.rows));
        static const std::uint8_t colourType[5] = {0, 0, 4, 2, 6};
        ihdr[8] = 8;  // bits per sample
        ihdr[9] = colourType[bpp];
        ihdr[10] = 0;  // deflate
        ihdr[11] = 0;  // adaptive filters
        ihdr[12] = 0;  // not interlaced
        appendChunk(out, "IHDR", ihdr, sizeof ihdr);
        for (std::size_t at = 0; at < z.size(); at += kIdatPiece)
            appendChunk(out, "IDAT", z.data() + at, std::min(kIdatPiece, z.size() - at));
        appendChunk(out, "IEND", nullptr, 0);
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::vector<std::uint8_t> encodePng(const cv::Mat& img) { return writePng(img, -1); }

std::vector<std::uint8_t> encodePngAtLevel(const cv::Mat& img, int deflateLevel)
{
    return writePng(img, std::clamp(deflateLevel, 0, 12));
}

std::vector<std::uint8_t> spliceDeflateStreams(const std::vector<std::vector<std::uint8_t>>& parts)
{
    try {
        std::vector<std::uint8_t> out;
        for (std::size_t p = 0; p < parts.size(); ++p)
            if (!appendPart(out, parts[p], p + 1 == parts.size())) return {};
        return out;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace tphcq
