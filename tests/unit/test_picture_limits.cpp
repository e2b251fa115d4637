// What the picture reader lets through: the header probe, the three formats
// the editor opens and nothing else, and the size limits.
#include "imaging/image_library.h"

#include "test_support.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tphcq {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
using Px = cv::Vec4b;

Bytes8 cvEncode(const std::string& ext, const cv::Mat& img, std::vector<int> params = {})
{
    Bytes8 out;
    if (!cv::imencode(ext, img, out, params)) ADD_FAILURE() << "cannot encode " << ext;
    return out;
}

Bytes8 operator+(Bytes8 a, const Bytes8& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes8 text(const std::string& s) { return Bytes8(s.begin(), s.end()); }

void putLe(Bytes8& b, std::size_t at, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i) b.at(at + std::size_t(i)) = std::uint8_t(v >> (8 * i));
}
cv::Mat colourful(int w, int h)
{
    cv::Mat img(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 9), uchar(y * 13), uchar(x * y));
    return img;
}

// ------------------------------------------------------ hand-made BMP ----

// A BMP with an info header of dibSize bytes (40: BITMAPINFOHEADER, 108:
// V4, 124: V5), a palette of B, G, R, 0 entries after it, then the data.
Bytes8 bmpFile(std::int32_t w, std::int32_t h, std::uint16_t bpp, std::uint32_t compression, const Bytes8& palette,
               const Bytes8& data, std::uint32_t dibSize = 40)
{
    const std::size_t offset = 14 + dibSize + palette.size();
    Bytes8 b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    putLe(b, 2, std::uint32_t(offset + data.size()), 4);
    putLe(b, 10, std::uint32_t(offset), 4);
    putLe(b, 14, dibSize, 4);
    putLe(b, 18, std::uint32_t(w), 4);
    putLe(b, 22, std::uint32_t(h), 4);
    putLe(b, 26, 1, 2);
    putLe(b, 28, bpp, 2);
    putLe(b, 30, compression, 4);
    putLe(b, 34, std::uint32_t(data.size()), 4);
    putLe(b, 46, std::uint32_t(palette.size() / 4), 4);
    std::copy(palette.begin(), palette.end(), b.begin() + std::ptrdiff_t(14 + dibSize));
    return b + data;
}

// The old OS/2 core header: 16-bit sizes, 3-byte palette entries.
Bytes8 coreBmp(std::uint16_t w, std::uint16_t h)
{
    const Bytes8 palette = {0, 0, 255, 0, 255, 0};  // red, green
    Bytes8 b(14 + 12, 0);
    b[0] = 'B';
    b[1] = 'M';
    putLe(b, 10, 14 + 12 + 6, 4);
    putLe(b, 14, 12, 4);
    putLe(b, 18, w, 2);
    putLe(b, 20, h, 2);
    putLe(b, 22, 1, 2);
    putLe(b, 24, 1, 2);  // 1 bit per pixel
    const std::size_t rowBytes = ((w + 31) / 32) * 4;
    Bytes8 rows(rowBytes * h, 0);
    for (std::size_t y = 0; y < h; ++y) rows[y * rowBytes] = 0x80;  // first pixel of each row green
    putLe(b, 2, std::uint32_t(b.size() + palette.size() + rows.size()), 4);
    return b + palette + rows;
}

const Bytes8 kPalette = {255, 0, 0, 0, 0, 200, 0, 0, 10, 20, 250, 0};  // blue, green, red

// 4 x 2, 8 bits, RLE: bottom row two runs, top row in absolute mode.
Bytes8 rle8Bmp(std::int32_t w = 4, std::int32_t h = 2)
{
    const Bytes8 data = {2, 1, 2, 2, 0, 0,              // 1 1 2 2, end of line
                         0, 4, 0, 1, 2, 1, 0, 0, 0, 1};  // 0 1 2 1, end of line, end of picture
    return bmpFile(w, h, 8, 1, kPalette, data);
}

// 4 x 1, 4 bits, RLE: one run of alternating indices 1 and 2.
Bytes8 rle4Bmp() { return bmpFile(4, 1, 4, 2, kPalette, {4, 0x12, 0, 0, 0, 1}); }

// ------------------------------------------------------ hand-made PNG ----

// A valid 8-bit grey PNG of zeros of any size, without ever holding its
// pixels: one fixed-code deflate block of a literal 0 and then matches of
// 258 bytes at distance 1 (13 bits per 258 bytes), so 16384 x 16384 takes
// 1.7 MB.
Bytes8 zeroGreyPng(std::uint32_t w, std::uint32_t h)
{
    Bytes8 z = {0x78, 0x01};
    std::uint64_t bitBuf = 0;
    int bitCount = 0;
    auto put = [&](std::uint32_t v, int n) {
        bitBuf |= std::uint64_t(v) << bitCount;
        bitCount += n;
        while (bitCount >= 8) {
            z.push_back(std::uint8_t(bitBuf));
            bitBuf >>= 8;
            bitCount -= 8;
        }
    };
    // Prefix codes go most significant bit first.
    auto code = [&](std::uint32_t c, int n) {
        for (int i = n - 1; i >= 0; --i) put((c >> i) & 1u, 1);
    };
    const std::uint64_t total = std::uint64_t(h) * (w + 1);
    put(1, 1);      // final block
    put(1, 2);      // fixed codes
    code(0x30, 8);  // literal 0
    std::uint64_t left = total - 1;
    for (; left >= 258; left -= 258) {
        code(0xC5, 8);  // length 258
        code(0, 5);     // distance 1
    }
    for (; left > 0; --left) code(0x30, 8);
    code(0, 7);  // end of block
    if (bitCount) put(0, 8 - bitCount);
    // Adler-32 of zeros: the first sum stays 1, the second grows by 1 a byte.
    test::appendBe32(z, std::uint32_t((total % 65521) << 16 | 1));

    Bytes8 png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes8 ihdr;
    test::appendBe32(ihdr, w);
    test::appendBe32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    test::appendPngChunk(png, "IHDR", ihdr);
    test::appendPngChunk(png, "IDAT", z);
    test::appendPngChunk(png, "IEND", {});
    return png;
}

// ---------------------------------------------------------------- probe ----

TEST(PictureProbe, ReadsTheDeclaredSizeFromTheHeader)
{
    const Bytes8 png = cvEncode(".png", colourful(37, 21));
    const Bytes8 jpeg = cvEncode(".jpg", colourful(40, 24));
    const Bytes8 progressive = cvEncode(".jpg", colourful(41, 25), {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    // An APP1 segment (where Exif keeps its thumbnail) holding the bytes of
    // a frame header of another size: the probe must step over it.
    Bytes8 withApp = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x0B, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x07, 0x00, 0x09};
    withApp.insert(withApp.end(), jpeg.begin() + 2, jpeg.end());
    // Cut five bytes into the segment after the frame header: the size is
    // known, the picture is not.
    Bytes8 jpegCut;
    for (std::size_t i = 2; i + 4 < jpeg.size() && jpegCut.empty(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
            jpegCut.assign(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(i + 2 + (jpeg[i + 2] << 8) + jpeg[i + 3] + 5));
    ASSERT_FALSE(jpegCut.empty());
    EXPECT_TRUE(decodeImage(jpegCut).empty());
    const Bytes8 bmp24 = bmpFile(5, 3, 24, 0, {}, Bytes8(16 * 3, 7));
    const Bytes8 topDown = bmpFile(5, -3, 24, 0, {}, Bytes8(16 * 3, 7));
    const Bytes8 v5 = bmpFile(2, 2, 32, 0, {}, Bytes8(16, 1), 124);

    const struct {
        const char* name;
        Bytes8 bytes;
        PictureFormat format;
        int w, h;
    } cases[] = {
        {"png", png, PictureFormat::Png, 37, 21},
        {"png header alone", Bytes8(png.begin(), png.begin() + 33), PictureFormat::Png, 37, 21},
        {"jpeg", jpeg, PictureFormat::Jpeg, 40, 24},
        {"progressive jpeg", progressive, PictureFormat::Jpeg, 41, 25},
        {"jpeg with a look-alike in APP1", withApp, PictureFormat::Jpeg, 40, 24},
        {"jpeg cut short after its frame header", jpegCut, PictureFormat::Jpeg, 40, 24},
        {"bmp", bmp24, PictureFormat::Bmp, 5, 3},
        {"top-down bmp", topDown, PictureFormat::Bmp, 5, 3},
        {"V5 bmp", v5, PictureFormat::Bmp, 2, 2},
        {"core bmp", coreBmp(9, 4), PictureFormat::Bmp, 9, 4},
        {"RLE8 bmp", rle8Bmp(), PictureFormat::Bmp, 4, 2},
        {"huge png", zeroGreyPng(16384, 16384), PictureFormat::Png, 16384, 16384},
        {"huge RLE8 bmp", rle8Bmp(16384, 16384), PictureFormat::Bmp, 16384, 16384},
    };
    for (const auto& c : cases) {
        const auto header = probePicture(c.bytes);
        ASSERT_TRUE(header.has_value()) << c.name;
        EXPECT_EQ(header->format, c.format) << c.name;
        EXPECT_EQ(header->width, c.w) << c.name;
        EXPECT_EQ(header->height, c.h) << c.name;
    }
    EXPECT_EQ(decodeImage(withApp).size(), cv::Size(40, 24));
}

TEST(PictureProbe, HeadersThatDeclareNoPictureGiveNothing)
{
    const Bytes8 png = cvEncode(".png", colourful(8, 8));
    const Bytes8 jpeg = cvEncode(".jpg", colourful(8, 8));
    auto with = [](Bytes8 b, std::size_t at, std::uint8_t v) {
        b[at] = v;
        return b;
    };
    auto jpegFrameField = [&](int offset, std::uint8_t v) {
        Bytes8 b = jpeg;
        for (std::size_t i = 2; i + 8 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 5 + offset] = v;
                b[i + 6 + offset] = v;
                break;
            }
        return b;
    };
    const Bytes8 bmp = bmpFile(2, 2, 24, 0, {}, Bytes8(16, 0));
    auto bmpWith = [&](std::size_t at, std::uint32_t v) {
        Bytes8 b = bmp;
        putLe(b, at, v, 4);
        return b;
    };
    const struct {
        const char* name;
        Bytes8 bytes;
    } cases[] = {
        {"nothing", {}},
        {"png signature alone", Bytes8(png.begin(), png.begin() + 8)},
        {"png without IHDR first", with(png, 12, 'X')},
        {"png of width 0", with(with(with(with(png, 16, 0), 17, 0), 18, 0), 19, 0)},
        {"png of width 2^31", with(png, 16, 0x80)},
        {"jpeg of height 0", jpegFrameField(0, 0)},
        {"jpeg of width 0", jpegFrameField(2, 0)},
        {"jpeg scan before any frame", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0, 0xFF, 0xD9}},
        {"jpeg start alone", {0xFF, 0xD8, 0xFF}},
        {"bmp header size 20", bmpWith(14, 20)},
        {"bmp header beyond the file", bmpWith(14, 4000)},
        {"bmp pixels inside the header", bmpWith(10, 30)},
        {"bmp pixels beyond the file", bmpWith(10, 1000)},
        {"bmp of width 0", bmpWith(18, 0)},
        {"bmp of negative width", bmpWith(18, std::uint32_t(-4))},
        {"bmp of height 0", bmpWith(22, 0)},
        {"bmp of height INT_MIN", bmpWith(22, 0x80000000u)},
        {"bmp of 7 bits a pixel", with(bmp, 28, 7)},
        {"BM alone", text("BM")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(probePicture(c.bytes).has_value()) << c.name;
        EXPECT_TRUE(decodeImage(c.bytes).empty()) << c.name;
    }
    EXPECT_FALSE(probePicture(nullptr, 10).has_value());
}

// ------------------------------------------------------- other formats ----

TEST(PictureGate, OnlyPngJpegAndBmpAreDecoded)
{
    // Formats OpenCV itself writes and reads back: the gate, not a failing
    // decoder, is what refuses them.
    const cv::Mat img = colourful(16, 12);
    int encodable = 0;
    for (const char* ext : {".tiff", ".webp", ".ppm", ".pgm", ".ras", ".hdr", ".jp2", ".pfm"}) {
        Bytes8 bytes;
        cv::Mat source = img;
        if (std::string(ext) == ".pgm") cv::extractChannel(img, source, 0);
        if (std::string(ext) == ".hdr" || std::string(ext) == ".pfm") img.convertTo(source, CV_32FC3, 1.0 / 255);
        try {
            if (!cv::imencode(ext, source, bytes) || bytes.empty()) continue;
        } catch (const cv::Exception&) {
            continue;  // not built into this OpenCV
        }
        ++encodable;
        ASSERT_FALSE(cv::imdecode(bytes, cv::IMREAD_UNCHANGED).empty()) << ext;
        EXPECT_FALSE(probePicture(bytes).has_value()) << ext;
        EXPECT_TRUE(decodeImage(bytes).empty()) << ext;
    }
    EXPECT_GE(encodable, 4);

    // Headers of decoders that must never see the editor's input; DICOM's
    // makes GDCM abort the process.
    Bytes8 dicom(128, 0);
    dicom = dicom + text("DICM") + Bytes8(64, 0x02);
    const struct {
        const char* name;
        Bytes8 bytes;
    } headers[] = {
        {"DICOM", dicom},
        {"DICOM with a group", dicom + Bytes8{0x02, 0x00, 0x10, 0x00, 'U', 'I', 4, 0, '1', '.', '2', 0}},
        {"TIFF, little-endian", Bytes8{'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0} + Bytes8(100, 0)},
        {"TIFF, big-endian", Bytes8{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0} + Bytes8(100, 0)},
        {"WebP", text("RIFF") + Bytes8{40, 0, 0, 0} + text("WEBPVP8 ") + Bytes8(40, 0)},
        {"JPEG 2000 file", Bytes8{0, 0, 0, 12, 'j', 'P', ' ', ' ', 13, 10, 0x87, 10} + Bytes8(60, 0)},
        {"JPEG 2000 codestream", Bytes8{0xFF, 0x4F, 0xFF, 0x51, 0, 41} + Bytes8(60, 0)},
        {"OpenEXR", Bytes8{0x76, 0x2F, 0x31, 0x01, 2, 0, 0, 0} + Bytes8(60, 0)},
        {"GIF", text("GIF89a") + Bytes8{4, 0, 4, 0, 0, 0, 0} + Bytes8(30, 0)},
        {"Radiance", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n") + Bytes8(16, 1)},
        {"PAM", text("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 1\nMAXVAL 255\nENDHDR\n") + Bytes8(4, 9)},
        {"Sun raster", Bytes8{0x59, 0xA6, 0x6A, 0x95} + Bytes8(40, 0)},
        {"plain text", text("just some words, no picture")},
    };
    test::TempDir dir;
    for (const auto& h : headers) {
        EXPECT_FALSE(probePicture(h.bytes).has_value()) << h.name;
        EXPECT_TRUE(decodeImage(h.bytes).empty()) << h.name;
        const std::string path = dir.file(std::string(h.name) + ".png");
        test::writeBytes(path, h.bytes);
        EXPECT_TRUE(readImage(path).empty()) << h.name;
    }
}

TEST(PictureGate, ThePicturesTheEditorOpensStillDecode)
{
    test::TempDir dir;
    const cv::Mat img = colourful(9, 7);
    const struct {
        const char* name;
        Bytes8 bytes;
        cv::Size size;
    } cases[] = {
        {"png", cvEncode(".png", img), {9, 7}},
        {"jpeg", cvEncode(".jpg", img), {9, 7}},
        {"bmp", cvEncode(".bmp", img), {9, 7}},
        {"RLE8 bmp", rle8Bmp(), {4, 2}},
        {"RLE4 bmp", rle4Bmp(), {4, 1}},
        {"core bmp", coreBmp(9, 4), {9, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeImage(c.bytes).size(), c.size) << c.name;
        const std::string path = dir.file(std::string(c.name) + ".pic");
        test::writeBytes(path, c.bytes);
        EXPECT_EQ(readImage(path).size(), c.size) << c.name;
    }
    EXPECT_EQ(cv::norm(decodeImage(cvEncode(".png", img)), img, cv::NORM_INF), 0);
}

TEST(PictureGate, RunLengthBmpPixelsAreRight)
{
    const Px blue(255, 0, 0, 255), green(0, 200, 0, 255), red(10, 20, 250, 255);
    const cv::Mat rle8 = toBgra(decodeImage(rle8Bmp()));
    ASSERT_EQ(rle8.size(), cv::Size(4, 2));
    // Rows are stored bottom-up: the first coded row is the lower one.
    const Px expected8[2][4] = {{blue, green, red, green}, {green, green, red, red}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(rle8.at<Px>(y, x), expected8[y][x]) << x << "," << y;
    const cv::Mat rle4 = toBgra(decodeImage(rle4Bmp()));
    ASSERT_EQ(rle4.size(), cv::Size(4, 1));
    const Px expected4[4] = {green, red, green, red};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(rle4.at<Px>(0, x), expected4[x]) << x;
    // OpenCV reads the two-colour core picture as grey: the first pixel of
    // every row stands out from the rest of it.
    const cv::Mat core = toBgra(decodeImage(coreBmp(9, 4)));
    ASSERT_EQ(core.size(), cv::Size(9, 4));
    for (int y = 0; y < 4; ++y) {
        EXPECT_NE(core.at<Px>(y, 0), core.at<Px>(y, 1)) << y;
        for (int x = 2; x < 9; ++x) EXPECT_EQ(core.at<Px>(y, x), core.at<Px>(y, 1)) << x << "," << y;
    }
}

// --------------------------------------------------------------- limits ----

TEST(PictureLimits, SizesAllowedAreStatedByTheConstants)
{
    EXPECT_EQ(kMaxPictureSide, 16384);
    EXPECT_EQ(kMaxPicturePixels, 67108864u);
    const struct {
        std::int64_t w, h;
        bool allowed;
    } cases[] = {
        {8192, 8192, true},    {16384, 4096, true},   {4096, 16384, true},   {16384, 1, true},
        {1, 16384, true},      {1, 1, true},          {16384, 4097, false},  {8193, 8192, false},
        {16385, 1, false},     {1, 16385, false},     {16384, 16384, false}, {65536, 1024, false},
        {0, 10, false},        {10, 0, false},        {-5, 10, false},       {std::int64_t(1) << 40, 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(pictureSizeAllowed(c.w, c.h), c.allowed) << c.w << " x " << c.h;
}

TEST(PictureLimits, PicturesBeyondTheLimitsAreRefusedUnread)
{
    // The zero-PNG maker writes files that decode, as a small one shows.
    const cv::Mat small = decodeImage(zeroGreyPng(67, 45));
    ASSERT_EQ(small.size(), cv::Size(67, 45));
    EXPECT_EQ(cv::countNonZero(small), 0);

    const struct {
        const char* name;
        Bytes8 bytes;
        bool decodes;
    } cases[] = {
        // 1.7 MB of valid PNG that would fill 256 MiB (a gigabyte as
        // B, G, R, A) if it were decoded.
        {"png 16384 x 16384", zeroGreyPng(16384, 16384), false},
        {"png 16385 x 1", zeroGreyPng(16385, 1), false},
        {"png 1 x 16385", zeroGreyPng(1, 16385), false},
        {"png 16384 x 1", zeroGreyPng(16384, 1), true},
        {"png 8193 x 8192", zeroGreyPng(8193, 8192), false},
        {"png 16384 x 4096", zeroGreyPng(16384, 4096), true},
        {"RLE8 bmp 16384 x 16384", rle8Bmp(16384, 16384), false},
        {"RLE8 bmp 16385 x 2", rle8Bmp(16385, 2), false},
        {"RLE8 bmp 8193 x 8192", rle8Bmp(8193, 8192), false},
        {"24-bit bmp 16385 x 1", bmpFile(16385, 1, 24, 0, {}, Bytes8(((16385 * 3 + 3) / 4) * 4, 1)), false},
        {"24-bit bmp 16384 x 1", bmpFile(16384, 1, 24, 0, {}, Bytes8(16384 * 3, 1)), true},
        {"32-bit bmp 1 x 16385", bmpFile(1, -16385, 32, 0, {}, Bytes8(16385 * 4, 1)), false},
        {"core bmp 16385 x 1", coreBmp(16385, 1), false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(probePicture(c.bytes).has_value()) << c.name;
        const cv::Mat img = decodeImage(c.bytes);
        EXPECT_EQ(img.empty(), !c.decodes) << c.name;
    }

    // A JPEG whose frame header claims 16385 columns.
    Bytes8 jpeg = cvEncode(".jpg", colourful(16, 8));
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 7] = 0x40;
            jpeg[i + 8] = 0x01;
            break;
        }
    ASSERT_EQ(probePicture(jpeg)->width, 16385);
    EXPECT_TRUE(decodeImage(jpeg).empty());
}

}  // namespace
}  // namespace tphcq
