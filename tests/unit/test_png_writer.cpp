/*
 * Checks the PNG encoder and the deflate splicing beneath it by round trips. A generated picture
 * goes through encodePng, and the bytes are then read by the independent reader below, by OpenCV
 * and by decodeImage, which must agree to the last pixel value. The splicing tests do the same one
 * level lower, joining raw deflate streams and inflating the result as one. Further tests compare
 * file sizes with OpenCV's, vary the thread count and pass in pictures the encoder must refuse.
 * Pictures come from formulas and fixed seeds, so no image files are needed.
 */
#include "imaging/image_library.h"
#include "imaging/png_writer.h"

#include "test_support.h"

#include <libdeflate.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tphcq {
namespace {

using Bytes8 = std::vector<std::uint8_t>;

// PNG stores its integers with the highest byte first, so the bytes 00 00 01 2C give 300. Each
// byte is widened before its shift, because a plain byte is promoted to a signed int and a value
// of 128 or more shifted by 24 would not fit there.
std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// A second reader, written for these tests from the file format alone:
// chunk CRCs checked, the zlib stream inflated by libdeflate (which checks
// its Adler-32 and that it ends exactly where the pixels do), the five row
// filters undone. The picture comes back in OpenCV's channel order.
struct ReadBack {
    std::string error;  // empty when the file is a valid PNG
    // Stays -1 until an IHDR chunk has been read.
    int colourType = -1;
    // Chunk types in file order, repeats included; the order check looks at the first and the last
    // of them.
    std::vector<std::string> chunks;
    // Filled only at the very end, so it is empty whenever error is set.
    cv::Mat picture;
};

ReadBack readBack(const Bytes8& png)
{
    ReadBack r;
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The comma operator sets the error and then returns r, here and at each later failure. The
    // size is tested first so that memcmp never reads past a short file.
    if (png.size() < 8 || std::memcmp(png.data(), sig, 8) != 0) return r.error = "signature", r;
    std::size_t pos = 8;
    std::uint32_t w = 0, h = 0;
    Bytes8 idat;
    while (pos < png.size()) {
        // Even a chunk without data takes 12 bytes: 4 for the length, 4 for the type and 4 for the
        // CRC. This has to hold before the length is read.
        if (pos + 12 > png.size()) return r.error = "chunk cut short", r;
        const std::uint32_t len = be32(png.data() + pos);
        if (pos + 12 + len > png.size()) return r.error = "chunk longer than the file", r;
        const std::string type(reinterpret_cast<const char*>(png.data() + pos + 4), 4);
        const std::uint8_t* data = png.data() + pos + 8;
        // The CRC covers the type and the data but not the length field, hence the start at pos +
        // 4 and the 4 + len bytes.
        if (libdeflate_crc32(0, png.data() + pos + 4, 4 + len) != be32(data + len))
            return r.error = "CRC of " + type, r;
        r.chunks.push_back(type);
        if (type == "IHDR") {
            if (len != 13) return r.error = "IHDR length", r;
            w = be32(data);
            h = be32(data + 4);
            // Only 8 bits per channel, the standard compression and filter methods and no
            // interlacing are accepted, since the row decoding below handles nothing else.
            if (data[8] != 8 || data[10] != 0 || data[11] != 0 || data[12] != 0) return r.error = "IHDR fields", r;
            r.colourType = data[9];
        } else if (type == "IDAT") {
            // All IDAT chunks together hold one zlib stream that may be cut at any byte, so they
            // are joined before inflating.
            idat.insert(idat.end(), data, data + len);
        }
        pos += 12 + len;
    }
    // The test for an empty list comes first because front() and back() need at least one element.
    if (r.chunks.empty() || r.chunks.front() != "IHDR" || r.chunks.back() != "IEND") return r.error = "chunk order", r;
    // Unknown colour types, palette pictures among them, fall through to 4 here and are rejected
    // by the next check before the count is used.
    const int channels = r.colourType == 0 ? 1 : r.colourType == 4 ? 2 : r.colourType == 2 ? 3 : 4;
    if (r.colourType != 0 && r.colourType != 2 && r.colourType != 4 && r.colourType != 6)
        return r.error = "colour type", r;
    const std::size_t n = std::size_t(w) * std::size_t(channels);
    // Each row is one filter byte followed by n pixel bytes. A picture of 3 x 5 with three
    // channels has n = 9 and inflates to 5 * 10 = 50 bytes.
    Bytes8 raw(std::size_t(h) * (n + 1));
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    // With a null pointer for the actual size, libdeflate reports an error unless the output fills
    // the buffer exactly, so a stream with too few rows fails as well.
    const libdeflate_result res = libdeflate_zlib_decompress(d, idat.data(), idat.size(), raw.data(), raw.size(), nullptr);
    libdeflate_free_decompressor(d);
    if (res != LIBDEFLATE_SUCCESS) return r.error = "zlib stream (" + std::to_string(int(res)) + ")", r;

    // The row above the first one counts as all zeros.
    Bytes8 prev(n, 0), cur(n);
    cv::Mat out(int(h), int(w), CV_8UC(channels));
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* row = raw.data() + std::size_t(y) * (n + 1);
        const int filter = row[0];
        if (filter > 4) return r.error = "filter " + std::to_string(filter), r;
        for (std::size_t i = 0; i < n; ++i) {
            // a is the byte to the left, b the one above and c the one above left. Left means the
            // same channel of the previous pixel, so the distance is the channel count, and
            // neighbours outside the picture are 0.
            const int a = i >= std::size_t(channels) ? cur[i - channels] : 0;
            const int b = prev[i];
            const int c = i >= std::size_t(channels) ? prev[i - channels] : 0;
            int pred = 0;
            switch (filter) {
            case 1: pred = a; break;
            case 2: pred = b; break;
            // The sum is taken in int: 200 and 100 give 150, whereas a sum in 8 bits would wrap to
            // 44 and give 22.
            case 3: pred = (a + b) / 2; break;
            case 4: {
                // Paeth: the neighbour closest to a + b - c predicts the byte, and ties go to a,
                // then b, then c. With a = 50, b = 60 and c = 50, p is 60 and the distances are
                // 10, 0 and 10, so b is taken. A different tie order would decode wrong pixels.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: break;
            }
            // Filters work modulo 256, so the cast must drop the carry: 250 + 10 becomes 4.
            cur[i] = std::uint8_t(row[1 + i] + pred);
        }
        std::memcpy(out.ptr(int(y)), cur.data(), n);
        // The finished row becomes the row above for the next one. The old contents of cur do no
        // harm, as every byte is written before it is read as a left neighbour.
        std::swap(prev, cur);
    }
    if (channels == 3) cv::cvtColor(out, out, cv::COLOR_RGB2BGR);
    if (channels == 4) cv::cvtColor(out, out, cv::COLOR_RGBA2BGRA);
    r.picture = out;
    return r;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    // cv::norm throws when sizes or types differ, so a failed decode, which gives an empty
    // picture, has to be turned away here.
    if (a.size() != b.size() || a.type() != b.type()) return false;
    // The infinity norm is the largest single difference, so 0 means that every channel of every
    // pixel is equal.
    return cv::norm(a, b, cv::NORM_INF) == 0;
}

enum class Content { Pattern, Noise, Smooth, HalfNoise, Flat };

// Pictures of every kind the filters and the deflate parts meet: detail
// that deflates well, noise that does not (stored blocks), gradients,
// a mix of both within one part, and one colour.
cv::Mat picture(int w, int h, int channels, Content content, unsigned seed = 7)
{
    cv::Mat img(h, w, CV_8UC(channels));
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = img.ptr(y);
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < channels; ++k) {
                std::uint8_t v = 0;
                switch (content) {
                // The slopes depend on the channel, so swapped channels show up as different
                // pixels. At x = 10, y = 4 channel 0 gets 30 + 20 + 14 = 64 and channel 1 gets 40
                // + 16 + 14 = 70.
                case Content::Pattern: v = std::uint8_t((x * (3 + k) + y * (5 - k) + ((x ^ y) & 31)) & 255); break;
                case Content::Noise: v = std::uint8_t(rng()); break;
                // The maximum keeps a picture one pixel wide from dividing by zero. For w = 3 the
                // first channel runs 0, 127, 255 in every row.
                case Content::Smooth: v = std::uint8_t((x * 255 / std::max(1, w - 1) + y * k) & 255); break;
                case Content::HalfNoise:
                    // Random bytes in the upper half, then blocks of 40 x 30 pixels whose values
                    // step by 37.
                    v = y < h / 2 ? std::uint8_t(rng()) : std::uint8_t((x / 40 + y / 30 + k) * 37);
                    break;
                case Content::Flat: v = std::uint8_t(90 + 40 * k); break;
                }
                p[x * channels + k] = v;
            }
    }
    if (channels == 4 || channels == 2) {
        // Transparent, soft and opaque regions, as composites have.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Alpha is the last channel and replaces what the loop above wrote there. The
                // colours under zero alpha are left alone, so an encoder that cleared them would
                // fail the comparison.
                std::uint8_t& a = img.ptr(y)[x * channels + channels - 1];
                // Integer division makes both limits 0 when w is 1, so such a picture gets alpha
                // 255. Noise keeps its random alpha outside the left quarter.
                if (x < w / 4) a = 0;
                else if (x < w / 2 && content != Content::Noise) a = std::uint8_t(x * 7 + y);
                else if (content != Content::Noise) a = 255;
            }
    }
    return img;
}

// What OpenCV's reader gives back for a picture of these channels.
cv::Mat asOpenCvReads(const cv::Mat& img) { return img.channels() == 2 ? toBgra(img) : img; }

TEST(PngWriter, EveryPixelComesBackExactly)
{
    const struct {
        const char* name;
        int w, h, channels;
        Content content;
    } cases[] = {
        {"1 x 1 B, G, R, A", 1, 1, 4, Content::Pattern},
        {"1 x 1 B, G, R", 1, 1, 3, Content::Pattern},
        {"1 x 1 grey", 1, 1, 1, Content::Pattern},
        {"1 x 1 grey, alpha", 1, 1, 2, Content::Pattern},
        {"odd B, G, R, A", 37, 23, 4, Content::Pattern},
        {"odd B, G, R", 3, 5, 3, Content::Smooth},
        {"odd grey", 17, 9, 1, Content::Pattern},
        {"odd grey, alpha", 29, 11, 2, Content::Smooth},
        {"one row", 301, 1, 4, Content::Noise},
        {"one column", 1, 301, 3, Content::Pattern},
        {"flat", 64, 64, 4, Content::Flat},
        // From here on the rows are deflated in several parts and spliced.
        {"several parts, B, G, R, A", 1001, 703, 4, Content::Pattern},
        {"several parts of noise", 903, 901, 4, Content::Noise},
        {"noise then shapes", 1201, 905, 4, Content::HalfNoise},
        {"several parts, B, G, R", 1111, 1203, 3, Content::Smooth},
        {"several parts, grey", 2047, 1503, 1, Content::HalfNoise},
        {"several flat parts", 1920, 1080, 4, Content::Flat},
    };
    for (const auto& c : cases) {
        const cv::Mat img = picture(c.w, c.h, c.channels, c.content);
        const Bytes8 png = encodePng(img);
        ASSERT_FALSE(png.empty()) << c.name;
        const ReadBack back = readBack(png);
        // Stops here on an error, since there is then no picture to compare.
        ASSERT_EQ(back.error, "") << c.name;
        // The reverse of the mapping in readBack: 1, 2, 3 and 4 channels must be stored as colour
        // types 0, 4, 2 and 6.
        EXPECT_EQ(back.colourType, c.channels == 1 ? 0 : c.channels == 2 ? 4 : c.channels == 3 ? 2 : 6) << c.name;
        // The reader above keeps grey with alpha as two channels, so it is compared with img
        // itself; the two decoders below return four channels for it.
        EXPECT_TRUE(samePixels(back.picture, img)) << c.name;
        // OpenCV's reader (libpng, which checks every CRC and the Adler-32)
        // and the editor's decode agree.
        EXPECT_TRUE(samePixels(cv::imdecode(png, cv::IMREAD_UNCHANGED), asOpenCvReads(img))) << c.name;
        EXPECT_TRUE(samePixels(decodeImage(png), asOpenCvReads(img))) << c.name;
    }
}

Bytes8 deflateRaw(const Bytes8& data, int level)
{
    // Produces bare deflate data without the zlib header and checksum. The bound is the worst case
    // for this size, and the buffer is then cut to the length really written.
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    Bytes8 out(libdeflate_deflate_compress_bound(c, data.size()));
    out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

TEST(DeflateSplice, SplicedPartsInflateToTheirContentsInOrder)
{
    // Parts of every kind of block: stored (level 0 and noise), fixed codes
    // (short parts), dynamic codes; empty parts; every level.
    std::mt19937 rng(99);
    // Kind 0 is noise, kind 1 is runs of 300 equal bytes with the values 0, 1, 2 in turn, and kind
    // 2 repeats a text of six characters.
    auto content = [&](int kind, std::size_t n) {
        Bytes8 b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = kind == 0 ? std::uint8_t(rng()) : kind == 1 ? std::uint8_t(i / 300 % 3) : std::uint8_t("tphcq "[i % 6]);
        return b;
    };
    const std::size_t sizes[] = {0, 1, 5, 300, 4000, 70000, 300000};
    for (int round = 0; round < 60; ++round) {
        // Runs through 1 to 5 parts, so the case of a single part with nothing to join is covered
        // too.
        const int count = 1 + round % 5;
        std::vector<Bytes8> parts;
        Bytes8 whole;
        for (int p = 0; p < count; ++p) {
            const Bytes8 data = content(int(rng() % 3), sizes[rng() % 7]);
            whole.insert(whole.end(), data.begin(), data.end());
            // The remainder by 13 gives 0 to 12, the full range of libdeflate's levels.
            parts.push_back(deflateRaw(data, int(rng() % 13)));
        }
        const Bytes8 spliced = spliceDeflateStreams(parts);
        ASSERT_FALSE(spliced.empty()) << round;
        // The spare byte lets an output that is one byte too long be seen in the comparison, and
        // keeps the buffer from being empty when all parts are.
        Bytes8 back(whole.size() + 1);
        std::size_t inSize = 0, outSize = 0;
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        // Inflating stops at the first block marked as final. If an earlier part kept that mark,
        // the call would still succeed, and only the sizes it hands back would show that the rest
        // was ignored.
        const libdeflate_result r =
            libdeflate_deflate_decompress_ex(d, spliced.data(), spliced.size(), back.data(), back.size(), &inSize, &outSize);
        libdeflate_free_decompressor(d);
        ASSERT_EQ(r, LIBDEFLATE_SUCCESS) << round;
        EXPECT_EQ(inSize, spliced.size()) << round;  // nothing left over after the last part
        back.resize(outSize);
        ASSERT_TRUE(back == whole) << round;
    }
}

TEST(DeflateSplice, PartsThatAreNoWholeStreamAreRefused)
{
    const Bytes8 good = deflateRaw(Bytes8(5000, 7), 6);
    // Random bytes do not shrink, so they end up in stored form. Cutting 100 bytes off below
    // leaves a block that announces more data than follows.
    const Bytes8 noise = deflateRaw([] {
        Bytes8 b(3000);
        std::mt19937 rng(5);
        for (auto& v : b) v = std::uint8_t(rng());
        return b;
    }(), 9);
    Bytes8 badType = good;
    // Bit 0 of the first byte is the final-block mark and bits 1 and 2 hold the type, so setting
    // both type bits leaves the mark as it was.
    badType[0] |= 6;  // block type 3 does not exist
    const struct {
        const char* name;
        // A part of zero bytes is refused, unlike the deflated form of empty data, which is a real
        // stream and is accepted in the test above.
        std::vector<Bytes8> parts;
    } cases[] = {
        {"no parts", {}},
        {"cut short", {Bytes8(good.begin(), good.end() - 3), good}},
        {"last cut short", {good, Bytes8(good.begin(), good.begin() + 2)}},
        {"stored block cut short", {Bytes8(noise.begin(), noise.end() - 100), good}},
        {"empty part", {good, {}}},
        {"reserved block type", {badType, good}},
        {"not deflate at all", {Bytes8(64, 0xFF), good}},
    };
    for (const auto& c : cases) EXPECT_TRUE(spliceDeflateStreams(c.parts).empty()) << c.name;
}

TEST(PngWriter, SameFileWhateverTheNumberOfThreads)
{
    const cv::Mat img = picture(1500, 1400, 4, Content::HalfNoise);
    const Bytes8 many = encodePng(img);
    // The thread count is a setting for the whole process. It is put back before the assertions,
    // since a failing ASSERT leaves the test at once and later tests would run with one thread.
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    const Bytes8 one = encodePng(img);
    cv::setNumThreads(threads);
    ASSERT_FALSE(many.empty());
    EXPECT_TRUE(one == many);
    EXPECT_TRUE(encodePng(img) == many);
}

// Composites as the editor saves them: soft-edged pictures with detail and
// a few drawn shapes on a transparent canvas, or large shapes on a colour.
cv::Mat busyComposite()
{
    cv::Mat canvas = newImage(540, 960);
    for (int i = 0; i < 4; ++i) {
        cv::Mat sticker(300, 400, CV_8UC4);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const double r = std::hypot(x - 200.0, y - 150.0) / 250.0;
                // Opaque up to 0.6, clear beyond 0.9 and linear between: r = 0.75 gives 255 * 0.15
                // / 0.3 = 127.5, stored as 127.
                const double a = r < 0.6 ? 255.0 : r > 0.9 ? 0.0 : 255.0 * (0.9 - r) / 0.3;
                sticker.at<cv::Vec4b>(y, x) = cv::Vec4b(uchar((x * 3 + i * 40) & 255), uchar((y * 5 + i * 17) & 255),
                                                        uchar((x ^ y) & 255), uchar(a));
            }
        // The offsets run from -40, -20 for the first sticker to 410, 240 for the last, so some
        // stickers stick out over the canvas edge.
        overlayImage(canvas, sticker, Point{(i % 2) * 450 - 40, (i / 2) * 260 - 20});
    }
    for (int i = 0; i < 8; ++i) {
        // The factors keep each component within 0 to 255 for all eight rounds; i = 7 gives 210,
        // 115 and 195.
        const cv::Scalar colour(i * 30, 255 - i * 20, 90 + i * 15, 255);
        drawRectangle(canvas, Point{40 + i * 110, 60 + (i % 3) * 150}, Size{90, 60}, colour, i % 2 ? -1 : 3, kLine8);
        drawCircle(canvas, Point{90 + i * 100, 400 - (i % 2) * 200}, 30 + i * 3, colour, i % 3 ? 2 : -1,
                   kLineAntiAliased);
    }
    return canvas;
}

cv::Mat flatComposite()
{
    cv::Mat canvas = newImage(540, 960);
    canvas.setTo(cv::Scalar(235, 225, 210, 255));
    drawRectangle(canvas, Point{60, 45}, Size{450, 250}, cv::Scalar(40, 90, 200, 255), -1, kLine8);
    drawCircle(canvas, Point{700, 210}, 165, cv::Scalar(60, 170, 60, 255), -1, kLineAntiAliased);
    fillPolygon(canvas, {{150, 500}, {450, 325}, {850, 525}}, cv::Scalar(150, 60, 120, 255), kLineAntiAliased);
    return canvas;
}

TEST(PngWriter, NoLargerThanOpenCvAtItsStrongest)
{
    // A margin of 2 % over OpenCV's level 9 (zlib, the same choice of row
    // filters). Made-up pictures of exact repeats can favour zlib's deeper
    // search by a few per cent more; composites like these do not.
    const struct {
        const char* name;
        cv::Mat img;
    } cases[] = {
        {"busy composite", busyComposite()},
        {"flat composite", flatComposite()},
        {"busy composite without alpha", [] {
             cv::Mat bgr;
             cv::cvtColor(busyComposite(), bgr, cv::COLOR_BGRA2BGR);
             return bgr;
         }()},
    };
    for (const auto& c : cases) {
        Bytes8 reference;
        ASSERT_TRUE(cv::imencode(".png", c.img, reference, {cv::IMWRITE_PNG_COMPRESSION, 9})) << c.name;
        const Bytes8 ours = encodePng(c.img);
        // Needed before the size check, which an empty result would pass.
        ASSERT_FALSE(ours.empty()) << c.name;
        // A reference of 100000 bytes allows up to 102000.
        EXPECT_LE(double(ours.size()), 1.02 * double(reference.size())) << c.name << ": " << ours.size() << " vs "
                                                                        << reference.size();
        EXPECT_TRUE(samePixels(decodeImage(ours), c.img)) << c.name;
    }
}

TEST(PngWriter, CompressionNineGoesThroughTheEditorsWriter)
{
    test::TempDir dir;
    const cv::Mat img = picture(300, 200, 4, Content::Pattern);
    const Bytes8 direct = encodePng(img);
    // Equal bytes, not just equal pixels, show that level 9 takes the same path as encodePng,
    // whether the format is given with or without a dot and in either case.
    EXPECT_TRUE(encodeImage(img, "png", kPngCompression, 9) == direct);
    EXPECT_TRUE(encodeImage(img, ".PNG", kPngCompression, 9) == direct);
    ASSERT_TRUE(writeImage(dir.file("合成.png"), img, kPngCompression, 9));
    EXPECT_TRUE(test::fileBytes(dir.file("合成.png")) == direct);

    // 16 bits per channel become 8 first, as for every other format.
    cv::Mat deep;
    // 257 repeats the byte in both halves of the 16-bit value: 200 becomes 51400, or C8C8 in
    // hexadecimal. The reduction to 8 bits can therefore restore the original exactly.
    img.convertTo(deep, CV_16U, 257.0);
    EXPECT_TRUE(samePixels(decodeImage(encodeImage(deep, "png", kPngCompression, 9)), img));
    // Grey with alpha is stored as such and reads back as B, G, R, A.
    const cv::Mat greyAlpha = picture(31, 7, 2, Content::Pattern);
    EXPECT_TRUE(samePixels(decodeImage(encodeImage(greyAlpha, "png", kPngCompression, 9)), toBgra(greyAlpha)));

    // Other levels still give valid files of the same pixels.
    EXPECT_TRUE(samePixels(decodeImage(encodeImage(img, "png", kPngCompression, 3)), img));
}

TEST(PngWriter, RefusesWhatItCannotStore)
{
    EXPECT_TRUE(encodePng(cv::Mat()).empty());
    // encodePng itself does not convert deeper pixels; the reduction tested above happens in
    // encodeImage.
    EXPECT_TRUE(encodePng(cv::Mat(4, 4, CV_16UC4, cv::Scalar::all(1))).empty());
    EXPECT_TRUE(encodePng(cv::Mat(4, 4, CV_32FC1, cv::Scalar::all(1))).empty());
    cv::Mat fiveChannels(4, 4, CV_8UC(5));
    // A cv::Scalar holds four values and cannot fill five channels, so the bytes are set directly.
    std::memset(fiveChannels.data, 1, fiveChannels.total() * fiveChannels.elemSize());
    EXPECT_TRUE(encodePng(fiveChannels).empty());
    const int dims[] = {2, 2, 2};
    // The depth and channel count are acceptable here, which leaves the third dimension as the
    // reason to refuse.
    EXPECT_TRUE(encodePng(cv::Mat(3, dims, CV_8UC1, cv::Scalar::all(1))).empty());
}

TEST(PngWriter, ViewsIntoLargerPicturesAreWrittenAsTheyShow)
{
    // A region of interest has rows that do not follow each other in memory.
    const cv::Mat whole = picture(120, 90, 4, Content::Pattern);
    // A row of the view has 61 * 4 = 244 bytes, while the rows start 120 * 4 = 480 bytes apart. An
    // encoder that ignored the step would pick up pixels from outside the view.
    const cv::Mat view = whole(cv::Rect(13, 7, 61, 45));
    const ReadBack back = readBack(encodePng(view));
    ASSERT_EQ(back.error, "");
    EXPECT_TRUE(samePixels(back.picture, view.clone()));
}

}  // namespace
}  // namespace tphcq
