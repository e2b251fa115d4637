/*
 * Checks a picture library by feeding it small pictures whose right answer is known and comparing
 * the results pixel by pixel: decoding, BMP reading and writing, channel conversion, blending,
 * adjustments, drawing, encoding and video frames. Inputs come from OpenCV, from libpng and
 * libjpeg driven directly, or from bytes laid out by hand, so that a reader can be tested without
 * relying on the library's own writer. Helpers build a patterned picture, compare two pictures
 * exactly and list the drawn pixels. Blending is held against two models kept here, one in
 * integers that must match exactly and one in floating point that allows a difference of one.
 * Pixels are in B, G, R, A order, and pixel access takes the row before the column.
 */
#include "imaging/image_library.h"

#include "test_support.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <climits>
#include <cmath>
#include <random>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tphcq {
namespace {

using Bytes8 = std::vector<std::uint8_t>;
using Px = cv::Vec4b;

// Goes through OpenCV's encoder instead of encodeImage, so a decoding test cannot pass because the
// library's reader and writer share a mistake. A failed encoding is recorded without stopping the
// caller, which then goes on with whatever bytes are in the result.
Bytes8 cvEncode(const std::string& ext, const cv::Mat& img, std::vector<int> params = {})
{
    Bytes8 out;
    if (!cv::imencode(ext, img, out, params)) ADD_FAILURE() << "cannot encode " << ext;
    return out;
}

// A picture whose every pixel differs, so that moved or mirrored pixels show.
cv::Mat patterned(int w, int h, bool withAlpha)
{
    // cv::Mat takes rows before columns, the reverse of this function's width, height order.
    cv::Mat img(h, w, withAlpha ? CV_8UC4 : CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.ptr(y) + x * img.channels();
            // The values wrap at 256 and differ by channel, so swapped channels show as well as
            // moved pixels. Pixel (2, 1) is 15, 13, 18, with alpha 2 * 31 + 17 = 79.
            p[0] = std::uint8_t(x * 7 + 1);
            p[1] = std::uint8_t(y * 11 + 2);
            p[2] = std::uint8_t((x + y) * 5 + 3);
            // Pixel (0, 0) gets alpha 0 over the colour 1, 2, 3. A round trip that clears the
            // colour of invisible pixels therefore fails the exact comparison.
            if (withAlpha) p[3] = std::uint8_t((x * 31 + y * 17) % 256);
        }
    return img;
}

bool samePixels(const cv::Mat& a, const cv::Mat& b)
{
    // Must come before the norm, which throws on pictures of different size or type. A wrong
    // channel count thus gives a plain false.
    if (a.size() != b.size() || a.type() != b.type()) return false;
    // The infinity norm is the largest single channel difference, so zero means that every byte
    // agrees.
    return cv::norm(a, b, cv::NORM_INF) == 0;
}

// Stores the low byte first, as BMP fields need whatever the byte order of the machine: 0x1234
// becomes 34 12. The caller must make sure that both bytes lie inside the buffer, since nothing
// here checks the range.
void put16(Bytes8& b, std::size_t at, std::uint16_t v)
{
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes8& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
// Reads the order that put32 writes. Each byte is widened before its shift, because a byte
// promoted to int and shifted by 24 could reach the sign bit.
std::uint32_t get32(const Bytes8& b, std::size_t at)
{
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
           (std::uint32_t(b[at + 3]) << 24);
}

// A BMP written by hand, the way other programs lay it out: file header,
// info header of dibSize bytes (masks inside it from 52 bytes on, after it
// for a 40-byte header), then the pixel rows as given.
Bytes8 handBmp(std::int32_t w, std::int32_t h, std::uint16_t bpp, std::uint32_t compression, const Bytes8& rows,
               std::uint32_t dibSize = 40, std::vector<std::uint32_t> masks = {})
{
    // Three masks after a 40-byte header move the pixels from 54 to 14 + 40 + 12 = 66. In a longer
    // header the masks lie within dibSize and add nothing.
    const std::size_t masksAfter = dibSize == 40 ? masks.size() * 4 : 0;
    const std::size_t offset = 14 + dibSize + masksAfter;
    // The buffer is sized by the rows given and not by w and h, which lets a test claim 2^40
    // pixels over 16 bytes of data. Padding of rows to a multiple of four bytes is up to the
    // caller.
    Bytes8 b(offset + rows.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, std::uint32_t(b.size()));
    put32(b, 10, std::uint32_t(offset));
    put32(b, 14, dibSize);
    put32(b, 18, std::uint32_t(w));
    // A negative height keeps its two's complement bits in the cast, so -2 is stored as FE FF FF
    // FF. That sign marks the rows as running from top to bottom.
    put32(b, 22, std::uint32_t(h));
    put16(b, 26, 1);
    put16(b, 28, bpp);
    put32(b, 30, compression);
    put32(b, 34, std::uint32_t(rows.size()));
    // Offset 54 is 14 + 40, which is both the first byte after a 40-byte header and the place of
    // the masks inside a longer one, so one formula serves both layouts.
    for (std::size_t i = 0; i < masks.size(); ++i) put32(b, 54 + 4 * i, masks[i]);
    std::copy(rows.begin(), rows.end(), b.begin() + std::ptrdiff_t(offset));
    return b;
}

// ------------------------------------------------------------ decoding ----

TEST(ImageLibraryDecode, PngKeepsAlphaExactly)
{
    const cv::Mat src = patterned(5, 4, true);
    const cv::Mat img = decodeImage(cvEncode(".png", src));
    ASSERT_EQ(img.type(), CV_8UC4);
    EXPECT_TRUE(samePixels(img, src));
}

TEST(ImageLibraryDecode, JpegGivesThreeChannels)
{
    // The size is given as 8 rows by 12 columns and comes back as cv::Size(12, 8), width first. A
    // flat colour keeps the loss of JPEG small, and a tolerance of 3 covers what remains while
    // still catching swapped channels.
    const cv::Mat img = decodeImage(cvEncode(".jpg", cv::Mat(8, 12, CV_8UC3, cv::Scalar(40, 120, 200))));
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(img.channels(), 3);
    EXPECT_EQ(img.size(), cv::Size(12, 8));
    const cv::Vec3b p = img.at<cv::Vec3b>(4, 6);
    EXPECT_NEAR(p[0], 40, 3);
    EXPECT_NEAR(p[1], 120, 3);
    EXPECT_NEAR(p[2], 200, 3);
}

TEST(ImageLibraryDecode, JpegWithBytesAfterItsEndStillDecodes)
{
    Bytes8 bytes = cvEncode(".jpg", patterned(16, 16, false));
    // The added bytes follow the JPEG's end marker, so a decoder that insists on the marker being
    // last would refuse the picture.
    for (char c : std::string("trailing junk")) bytes.push_back(std::uint8_t(c));
    EXPECT_EQ(decodeImage(bytes).size(), cv::Size(16, 16));
}

TEST(ImageLibraryDecode, SixteenBitPngBecomesEightBit)
{
    // 257 * v repeats the byte v in both halves of a sample: 257 * 10 = 2570 = 0x0A0A. Dropping
    // the low byte and dividing by 257 both give 10, so the test does not depend on the way of
    // rounding.
    cv::Mat deep(3, 3, CV_16UC4, cv::Scalar(257 * 10, 257 * 100, 257 * 200, 65535));
    const cv::Mat img = decodeImage(cvEncode(".png", deep));
    ASSERT_EQ(img.type(), CV_8UC4);
    EXPECT_EQ(img.at<Px>(1, 1), Px(10, 100, 200, 255));
}

// Write callback for libpng, which hands over the file in pieces. Each piece is appended to the
// vector registered with png_set_write_fn, and that vector must outlive the writing.
void appendPngBytes(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<Bytes8*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// A PNG of the given colour type and bit depth written with libpng, each
// sample a pattern of its position; the palette (with the colour type
// PALETTE) has 1 << depth entries, and "key" adds a transparency chunk.
Bytes8 pngOfForm(int colourType, int depth, bool key, bool interlaced)
{
    // A width of 13 is no multiple of 8, so shallow rows end inside a byte: at 1 bit a row takes 2
    // bytes with 3 bits unused, at 4 bits 7 bytes with 4 unused.
    const int w = 13, h = 9;
    Bytes8 out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, where setjmp then returns non-zero. The
    // jump must be set up before the calls below that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng refused the form";
        return {};
    }
    png_set_write_fn(png, &out, appendPngBytes, nullptr);
    png_set_IHDR(png, info, w, h, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // With 1 << depth entries, every index that the row pattern can form exists: 2 entries at
        // 1 bit, 16 at 4 bits, 256 at 8 bits. The alphas are always built but are written only
        // when "key" is set.
        for (int i = 0; i < (1 << depth); ++i) {
            palette.push_back({png_byte(i * 37), png_byte(255 - i * 11), png_byte(i * 5 + 60)});
            alphas.push_back(png_byte(255 - i * 23));
        }
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    }
    png_color_16 keyColour{};
    // The key must fit the sample depth, so the mask cuts 3 down to 1 at 1 bit and leaves it at 3
    // from 2 bits on. At 2 bits the pattern does hit it: row 1 begins with byte 13, binary 00 00
    // 11 01, whose third pixel is 3.
    keyColour.gray = png_uint_16(3 & ((1 << depth) - 1));
    keyColour.red = 7;
    // Gives 24, the green of the key pixel planted in the rows below. The three key values and
    // those three bytes must change together, or no RGB pixel is sure to match the key.
    keyColour.green = 2 * 11 + 2;
    keyColour.blue = 12;
    // Palette pictures carry one alpha per entry, while grey and RGB pictures carry the single key
    // colour. It must be set before png_write_info, which writes the chunks that precede the image
    // data.
    if (key) png_set_tRNS(png, info, alphas.empty() ? nullptr : alphas.data(), int(alphas.size()), &keyColour);
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    // libpng works out the packed row size from the header: 13 RGBA pixels take 52 bytes at 8 bits
    // and 104 at 16 bits.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // All rows are allocated before any pointer to them is taken, so the pointers stay valid until
    // the picture is written.
    std::vector<Bytes8> rows(h, Bytes8(rowBytes));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < rowBytes; ++i) rows[y][i] = std::uint8_t(i * 7 + y * 11 + 2);
        // Palette pictures have one channel and are left alone, so their indices keep the pattern.
        // In the others the first pixel of each row becomes 7, 24, 12.
        if (depth == 8 && channels >= 3)  // one pixel of the key colour
            rows[y][0] = 7, rows[y][1] = 24, rows[y][2] = 12;
        pointers.push_back(rows[y].data());
    }
    // Takes the whole picture at once because an interlaced file goes over the rows in several
    // passes, which this call handles itself.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A four-component (CMYK) JPEG, as print programs write them.
Bytes8 cmykJpeg()
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The standard libjpeg error handler ends the process on a fatal error, so a failure here
    // stops the test program and does not come back as a return value.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults depend on the input colour space, so the four fields above must be set first.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    Bytes8 row(16 * 4);
    while (info.next_scanline < info.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = std::uint8_t(i * 9 + info.next_scanline * 20);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and its size are final only after jpeg_finish_compress. libjpeg allocated the
    // memory but leaves it to the caller, hence the copy and then the free, which
    // jpeg_destroy_compress does not do.
    Bytes8 out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// The editor reads PNG and JPEG with libpng and libjpeg itself; every form
// must come out as the image library's own decoder gives it (which the
// editor used before, and still uses for the forms it leaves to it).
TEST(ImageLibraryDecode, EveryPngAndJpegFormDecodesAsTheImageLibraryDoes)
{
    const Bytes8 rgba = cvEncode(".png", patterned(40, 30, true));
    // An empty end chunk takes 12 bytes: four of length, four of type and four of check value.
    // Cutting them leaves all the image data in place.
    Bytes8 noEnd(rgba.begin(), rgba.end() - 12);
    Bytes8 badCrc = rgba;
    // Counted from the end, 12 bytes are the end chunk and 4 the data chunk's check value, so the
    // 20th lies in the data itself. The check value is left as it was and no longer matches.
    badCrc[badCrc.size() - 20] ^= 0x55;  // inside the last data chunk
    // A single-channel picture makes the encoder write a JPEG with one component, which the colour
    // cases do not cover.
    const cv::Mat grey = [] {
        cv::Mat g;
        cv::cvtColor(patterned(40, 30, false), g, cv::COLOR_BGR2GRAY);
        return g;
    }();
    const struct {
        const char* name;
        Bytes8 bytes;
    } cases[] = {
        {"png grey 1 bit", pngOfForm(PNG_COLOR_TYPE_GRAY, 1, false, false)},
        {"png grey 2 bits with a key", pngOfForm(PNG_COLOR_TYPE_GRAY, 2, true, false)},
        {"png grey 4 bits", pngOfForm(PNG_COLOR_TYPE_GRAY, 4, false, false)},
        {"png grey 8 bits", pngOfForm(PNG_COLOR_TYPE_GRAY, 8, false, false)},
        {"png grey 8 bits with a key", pngOfForm(PNG_COLOR_TYPE_GRAY, 8, true, false)},
        {"png grey and alpha", pngOfForm(PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false)},
        {"png rgb", pngOfForm(PNG_COLOR_TYPE_RGB, 8, false, false)},
        {"png rgb with a key colour", pngOfForm(PNG_COLOR_TYPE_RGB, 8, true, false)},
        {"png rgba", pngOfForm(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false)},
        {"png rgba interlaced", pngOfForm(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true)},
        {"png palette 1 bit", pngOfForm(PNG_COLOR_TYPE_PALETTE, 1, false, false)},
        {"png palette 4 bits with alphas", pngOfForm(PNG_COLOR_TYPE_PALETTE, 4, true, false)},
        {"png palette 8 bits", pngOfForm(PNG_COLOR_TYPE_PALETTE, 8, false, false)},
        {"png palette 8 bits with alphas, interlaced", pngOfForm(PNG_COLOR_TYPE_PALETTE, 8, true, true)},
        {"png rgba 16 bits", pngOfForm(PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false)},
        {"png grey 16 bits with a key", pngOfForm(PNG_COLOR_TYPE_GRAY, 16, true, false)},
        {"png without its end chunk", noEnd},
        {"png with a damaged data chunk", badCrc},
        {"jpeg colour", cvEncode(".jpg", patterned(40, 30, false))},
        {"jpeg colour at quality 100", cvEncode(".jpg", patterned(40, 30, false), {cv::IMWRITE_JPEG_QUALITY, 100})},
        {"jpeg progressive", cvEncode(".jpg", patterned(40, 30, false), {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
        {"jpeg grey", cvEncode(".jpg", grey)},
        {"jpeg cmyk", cmykJpeg()},
    };
    for (const auto& c : cases) {
        // IMREAD_UNCHANGED keeps 16-bit samples, while decodeImage gives 8-bit ones, so the
        // reference is reduced before the two are compared.
        const cv::Mat theirs = toEightBit(cv::imdecode(c.bytes, cv::IMREAD_UNCHANGED));
        const cv::Mat ours = decodeImage(c.bytes);
        // For the damaged files the test does not fix whether a picture comes out. It only asks
        // that both decoders agree, and compares pixels when there are some.
        EXPECT_EQ(ours.empty(), theirs.empty()) << c.name;
        if (!theirs.empty()) {
            EXPECT_TRUE(samePixels(ours, theirs)) << c.name << ": " << ours.channels() << " channels";
        }
    }
}

TEST(ImageLibraryDecode, BrokenBytesGiveAnEmptyPicture)
{
    const Bytes8 png = cvEncode(".png", patterned(40, 30, true));
    const Bytes8 jpg = cvEncode(".jpg", patterned(40, 30, false));
    const Bytes8 bmp = matToBmp(patterned(40, 30, true));
    auto head = [](const Bytes8& b, std::size_t n) { return Bytes8(b.begin(), b.begin() + std::ptrdiff_t(n)); };
    Bytes8 pngHugeHeader = png;
    // A PNG's width starts at byte 16, after the 8-byte signature and the header chunk's length
    // and type, high byte first; the height follows at 20. The low byte keeps the old 40, so the
    // width reads 0x00100028 = 1048616.
    pngHugeHeader[16] = 0x00;
    pngHugeHeader[17] = 0x10;  // width 1 << 20
    pngHugeHeader[20] = 0x00;
    pngHugeHeader[21] = 0x10;  // height 1 << 20
    Bytes8 jpgHugeFrame = jpg;
    // Looks for the baseline frame marker FF C0. Two bytes of length and one of precision follow
    // it, then the height at +5 and the width at +7. The bound i + 8 keeps the last write inside
    // the buffer, and the break leaves any later match alone.
    for (std::size_t i = 2; i + 8 < jpgHugeFrame.size(); ++i)
        if (jpgHugeFrame[i] == 0xFF && jpgHugeFrame[i + 1] == 0xC0) {
            jpgHugeFrame[i + 5] = jpgHugeFrame[i + 6] = 0xFF;  // height 65535
            jpgHugeFrame[i + 7] = jpgHugeFrame[i + 8] = 0xFF;  // width 65535
            break;
        }

    const struct {
        const char* name;
        Bytes8 bytes;
    } cases[] = {
        {"no bytes", {}},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"random",
         [] {
             Bytes8 b(500);
             // A fixed formula, so a failure repeats on every run. It begins 11, 84, 157, which
             // matches none of the PNG, JPEG and BMP signatures.
             for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::uint8_t(i * 73 + 11);
             return b;
         }()},
        {"png signature only", head(png, 8)},
        {"png cut in half", head(png, png.size() / 2)},
        {"png claiming 2^40 pixels", pngHugeHeader},
        {"jpeg start marker only", head(jpg, 3)},
        {"jpeg cut in half", head(jpg, jpg.size() / 2)},
        {"jpeg claiming 65535 x 65535", jpgHugeFrame},
        {"bmp magic only", {'B', 'M'}},
        {"bmp headers only", head(bmp, 122)},
        {"bmp one byte short", head(bmp, bmp.size() - 1)},
    };
    for (const auto& c : cases) {
        // Declared outside the macro so that the next check can see it. A decoder that throws
        // leaves it empty, and then the first expectation is the one that fails.
        cv::Mat img;
        EXPECT_NO_THROW(img = decodeImage(c.bytes)) << c.name;
        EXPECT_TRUE(img.empty()) << c.name;
    }
    // A null pointer must give an empty picture even when the length claims 100 bytes.
    EXPECT_TRUE(decodeImage(nullptr, 100).empty());
}

TEST(ImageLibraryDecode, ReadImageTakesChinesePaths)
{
    test::TempDir dir;
    const cv::Mat src = patterned(6, 5, true);
    const std::string path = dir.file("图片 一.png");
    // Written by the test helper and not by writeImage, so a failure here points to reading. A
    // missing file gives an empty picture and no exception.
    test::writeBytes(path, cvEncode(".png", src));
    EXPECT_TRUE(samePixels(readImage(path), src));
    EXPECT_TRUE(readImage(dir.file("没有.png")).empty());
}

// --------------------------------------------------------------- BMP ------

TEST(ImageLibraryBmp, ThirtyTwoBitRoundTripKeepsAlpha)
{
    const cv::Mat src = patterned(7, 5, true);
    const Bytes8 bytes = matToBmp(src);
    // File header + 108-byte V4 header + 4 bytes per pixel, no padding.
    ASSERT_EQ(bytes.size(), 14u + 108u + 7u * 5u * 4u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(get32(bytes, 2), bytes.size());
    EXPECT_EQ(get32(bytes, 10), 122u);
    EXPECT_EQ(get32(bytes, 14), 108u);
    EXPECT_EQ(get32(bytes, 30), 3u);  // bit fields
    // Read as little-endian numbers, pixels stored B, G, R, A have blue in the lowest byte and
    // alpha in the highest. These masks describe that order, so the rows can hold the picture's
    // bytes unchanged.
    EXPECT_EQ(get32(bytes, 54), 0x00FF0000u);
    EXPECT_EQ(get32(bytes, 58), 0x0000FF00u);
    EXPECT_EQ(get32(bytes, 62), 0x000000FFu);
    EXPECT_EQ(get32(bytes, 66), 0xFF000000u);
    // Bottom-up: the file's first row is the picture's last.
    EXPECT_EQ(std::memcmp(bytes.data() + 122, src.ptr(4), 7 * 4), 0);

    // The general entry and the BMP reader must both give the source back, including the colour
    // under zero alpha.
    const cv::Mat back = decodeImage(bytes);
    ASSERT_EQ(back.type(), CV_8UC4);
    EXPECT_TRUE(samePixels(back, src));
    EXPECT_TRUE(samePixels(bmpToMat(bytes.data(), bytes.size()), src));
}

TEST(ImageLibraryBmp, TwentyFourBitRoundTripPadsRows)
{
    // Three pixels make a 9-byte row, so both reading and writing must step over 3 bytes of
    // padding. A width of 4 gives 12 bytes and would not test that.
    const cv::Mat src = patterned(3, 2, false);
    const Bytes8 bytes = matToBmp(src);
    // 3 pixels x 3 bytes = 9, padded to 12 per row.
    ASSERT_EQ(bytes.size(), 54u + 12u * 2u);
    EXPECT_EQ(get32(bytes, 14), 40u);
    EXPECT_EQ(get32(bytes, 30), 0u);
    const cv::Mat back = decodeImage(bytes);
    ASSERT_EQ(back.type(), CV_8UC3);
    EXPECT_TRUE(samePixels(back, src));
}

TEST(ImageLibraryBmp, GreyIsWrittenAsTwentyFourBits)
{
    cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(90));
    // BMP output has no grey form here: the value 90 is repeated in three channels and comes back
    // as a colour picture. An empty picture gives no bytes at all.
    const cv::Mat back = decodeImage(matToBmp(grey));
    ASSERT_EQ(back.type(), CV_8UC3);
    EXPECT_EQ(back.at<cv::Vec3b>(1, 1), cv::Vec3b(90, 90, 90));
    EXPECT_TRUE(matToBmp(cv::Mat()).empty());
}

TEST(ImageLibraryBmp, ReadsTheKindsOtherProgramsWrite)
{
    // 24-bit top-down, 2 x 2, rows padded from 6 to 8 bytes.
    const Bytes8 topDown = handBmp(2, -2, 24, 0, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    cv::Mat img = decodeImage(topDown);
    ASSERT_EQ(img.type(), CV_8UC3);
    // The negative height means that the first stored row is the top one. Read as bottom-up, this
    // pixel would be 7, 8, 9.
    EXPECT_EQ(img.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(img.at<cv::Vec3b>(0, 1), cv::Vec3b(4, 5, 6));
    EXPECT_EQ(img.at<cv::Vec3b>(1, 0), cv::Vec3b(7, 8, 9));

    // 32-bit without masks and every fourth byte zero: that byte is padding.
    img = decodeImage(handBmp(2, 1, 32, 0, {10, 20, 30, 0, 40, 50, 60, 0}));
    ASSERT_EQ(img.type(), CV_8UC4);
    EXPECT_EQ(img.at<Px>(0, 0), Px(10, 20, 30, 255));
    EXPECT_EQ(img.at<Px>(0, 1), Px(40, 50, 60, 255));

    // The same with a used fourth byte: it is alpha.
    img = decodeImage(handBmp(2, 1, 32, 0, {10, 20, 30, 0, 40, 50, 60, 128}));
    // The fourth byte of this pixel is 0 in both pictures, yet it was opaque above and is
    // invisible here. The 128 in the neighbouring pixel decides for the picture as a whole, so the
    // choice cannot be made pixel by pixel.
    EXPECT_EQ(img.at<Px>(0, 0), Px(10, 20, 30, 0));
    EXPECT_EQ(img.at<Px>(0, 1), Px(40, 50, 60, 128));

    // Bit fields after a 40-byte header, no alpha mask: opaque.
    img = decodeImage(handBmp(1, 1, 32, 3, {10, 20, 30, 0}, 40, {0x00FF0000, 0x0000FF00, 0x000000FF}));
    EXPECT_EQ(img.at<Px>(0, 0), Px(10, 20, 30, 255));

    // A V5 header with red in the low byte and alpha on top.
    img = decodeImage(handBmp(1, 1, 32, 3, {10, 20, 30, 40}, 124, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}));
    ASSERT_EQ(img.type(), CV_8UC4);
    // The masks name the first byte red and the third blue, so the stored 10, 20, 30, 40 comes out
    // as B = 30, G = 20, R = 10, A = 40.
    EXPECT_EQ(img.at<Px>(0, 0), Px(30, 20, 10, 40));
}

TEST(ImageLibraryBmp, ZeroColourMaskGivesThatChannelZero)
{
    // Pixels B, G, R, X = 10, 20, 30, 40 and 250, 128, 5, 255; 2 x 1.
    const Bytes8 rows = {10, 20, 30, 40, 250, 128, 5, 255};
    // Masks are listed red first but the expected pixels blue first. A mask without bits has no
    // largest value to scale by and needs its own rule: a colour becomes 0 and alpha becomes 255.
    // In the four-bit case the mask takes the low half of the green byte, so 20 = 0x14 gives 4 and
    // 4 * 255 / 15 = 68, while 128 = 0x80 gives 0.
    const struct {
        const char* name;
        std::uint32_t dibSize;
        std::vector<std::uint32_t> masks;  // red, green, blue[, alpha]
        Px first, second;
    } cases[] = {
        {"no green", 40, {0x00FF0000, 0, 0x000000FF}, {10, 0, 30, 255}, {250, 0, 5, 255}},
        {"no red", 40, {0, 0x0000FF00, 0x000000FF}, {10, 20, 0, 255}, {250, 128, 0, 255}},
        {"no blue, V4 header", 108, {0x00FF0000, 0x0000FF00, 0, 0xFF000000}, {0, 20, 30, 40}, {0, 128, 5, 255}},
        {"no green, alpha of zero bits", 124, {0x00FF0000, 0, 0x000000FF, 0}, {10, 0, 30, 255}, {250, 0, 5, 255}},
        // Narrow fields are scaled to 0..255: 4 bits of green, 4 of 15 is 68.
        {"four-bit green", 40, {0x00FF0000, 0x00000F00, 0x000000FF}, {10, 68, 30, 255}, {250, 0, 5, 255}},
    };
    for (const auto& c : cases) {
        const Bytes8 bytes = handBmp(2, 1, 32, 3, rows, c.dibSize, c.masks);
        cv::Mat img;
        ASSERT_NO_THROW(img = bmpToMat(bytes.data(), bytes.size())) << c.name;
        ASSERT_EQ(img.type(), CV_8UC4) << c.name;
        EXPECT_EQ(img.at<Px>(0, 0), c.first) << c.name;
        EXPECT_EQ(img.at<Px>(0, 1), c.second) << c.name;
        // The general entry must give the same picture as the BMP reader called directly.
        EXPECT_TRUE(samePixels(decodeImage(bytes), img)) << c.name;
    }
}

TEST(ImageLibraryBmp, PaletteBmpIsLeftToTheGeneralDecoder)
{
    cv::Mat grey(3, 5, CV_8UC1, cv::Scalar(77));
    const Bytes8 bytes = cvEncode(".bmp", grey);
    // Byte 28 is the low byte of the bit depth. The check makes sure that the encoder really wrote
    // the palette form that this test is about.
    ASSERT_EQ(bytes[28], 8);  // an 8-bit palette picture
    const cv::Mat img = decodeImage(bytes);
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(img.size(), cv::Size(5, 3));
    // An empty result means that the BMP reader declines this kind, although the bytes are a valid
    // picture that decodeImage can open by another way.
    EXPECT_TRUE(bmpToMat(bytes.data(), bytes.size()).empty());
    // Converted first because the test does not fix how many channels the general decoder gives
    // for a grey palette.
    const cv::Mat bgra = toBgra(img);
    EXPECT_EQ(bgra.at<Px>(2, 4), Px(77, 77, 77, 255));
}

TEST(ImageLibraryBmp, LyingHeadersGiveAnEmptyPicture)
{
    // Two 24-bit pixels take 6 bytes, padded to 8, so two rows need exactly 16. The intact file is
    // decoded first, which ties each later refusal to the one thing that was changed.
    const Bytes8 good = handBmp(2, 2, 24, 0, Bytes8(16, 200));
    ASSERT_FALSE(decodeImage(good).empty());
    // Copies the good file and overwrites one 32-bit field: 10 is the pixel offset, 14 the header
    // size, 18 the width and 22 the height.
    auto with = [&](std::size_t at, std::uint32_t v) {
        Bytes8 b = good;
        put32(b, at, v);
        return b;
    };
    // INT_MIN has no positive counterpart in 32 bits, so a reader that simply negates a top-down
    // height would overflow. Three empty colour masks are refused, although a single empty one is
    // accepted in the test above.
    const struct {
        const char* name;
        Bytes8 bytes;
    } cases[] = {
        {"huge width", with(18, 0x7FFFFFFF)},
        {"2^40 pixels", handBmp(1 << 20, 1 << 20, 24, 0, Bytes8(16, 0))},
        {"negative width", with(18, std::uint32_t(-2))},
        {"zero height", with(22, 0)},
        {"height INT_MIN", with(22, 0x80000000u)},
        {"offset beyond the end", with(10, 100000)},
        {"offset inside the header", with(10, 20)},
        {"header size beyond the end", with(14, 0xFFFFFFF0u)},
        {"pixel rows cut short", Bytes8(good.begin(), good.end() - 1)},
        {"huge palette picture", handBmp(1 << 20, 1 << 20, 8, 0, Bytes8(1024, 0))},
        {"bit fields without masks", handBmp(1, 1, 32, 3, Bytes8(4, 0), 40, {0, 0, 0})},
    };
    // Both entries must refuse, so a file that the BMP reader turns down may not come out of
    // decodeImage by another way either.
    for (const auto& c : cases) {
        EXPECT_TRUE(decodeImage(c.bytes).empty()) << c.name;
        EXPECT_TRUE(bmpToMat(c.bytes.data(), c.bytes.size()).empty()) << c.name;
    }
}

// ------------------------------------------------------------ convert -----

TEST(ImageLibraryConvert, EveryChannelCountBecomesBgra)
{
    cv::Mat grey(1, 1, CV_8UC1, cv::Scalar(50));
    // Two channels are taken as grey and alpha: 60 fills the three colours and 70 becomes the
    // alpha.
    cv::Mat greyAlpha(1, 1, CV_8UC2, cv::Scalar(60, 70));
    cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat bgra(1, 1, CV_8UC4, cv::Scalar(4, 5, 6, 7));
    EXPECT_EQ(toBgra(grey).at<Px>(0, 0), Px(50, 50, 50, 255));
    EXPECT_EQ(toBgra(greyAlpha).at<Px>(0, 0), Px(60, 60, 60, 70));
    EXPECT_EQ(toBgra(bgr).at<Px>(0, 0), Px(1, 2, 3, 255));
    EXPECT_EQ(toBgra(bgra).at<Px>(0, 0), Px(4, 5, 6, 7));
    // 16-bit samples are reduced on the way: 257 is 1, 514 is 2 and 65535 is 255.
    EXPECT_EQ(toBgra(cv::Mat(1, 1, CV_16UC3, cv::Scalar(257, 514, 65535))).at<Px>(0, 0), Px(1, 2, 255, 255));
    EXPECT_TRUE(toBgra(cv::Mat()).empty());
    // newImage takes rows and then columns, so (3, 5) is 5 wide and 3 high.
    EXPECT_EQ(newImage(3, 5).type(), CV_8UC4);
    EXPECT_EQ(newImage(3, 5).size(), cv::Size(5, 3));
    // countNonZero accepts one channel only, so the 3 x 5 picture is viewed as 3 rows of 20 bytes.
    // A count of zero means transparent black throughout.
    EXPECT_EQ(cv::countNonZero(newImage(3, 5).reshape(1)), 0);
}

// ------------------------------------------------------------ overlay -----

TEST(ImageLibraryOverlay, BlendsByTheRuleOfOver)
{
    // Over a base of alpha 0 the hidden colour 9, 9, 9 must not leak into the result. The faint
    // case gives 255 * 254 / 255 = 254, so even alpha 1 leaves a trace.
    const struct {
        const char* name;
        Px src, dst, expected;
    } cases[] = {
        {"opaque replaces", {10, 20, 30, 255}, {200, 200, 200, 255}, {10, 20, 30, 255}},
        {"opaque over transparent", {10, 20, 30, 255}, {0, 0, 0, 0}, {10, 20, 30, 255}},
        {"invisible leaves", {10, 20, 30, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        // 200*128/255 = 100.4, 100*128/255 = 50.2, 200*127/255 = 99.6
        {"half over opaque", {200, 100, 0, 128}, {0, 0, 200, 255}, {100, 50, 100, 255}},
        {"half over transparent", {200, 100, 50, 128}, {9, 9, 9, 0}, {200, 100, 50, 128}},
        // alpha 128 + 128*127/255 = 191.75 -> 192; blue 255*128/192 = 170,
        // red 255*(128*127/255)/192 = 84.7 -> 85
        {"half over half", {255, 0, 0, 128}, {0, 0, 255, 128}, {170, 0, 85, 192}},
        {"faint over opaque white", {0, 0, 0, 1}, {255, 255, 255, 255}, {254, 254, 254, 255}},
    };
    for (const auto& c : cases) {
        cv::Mat base(1, 1, CV_8UC4, cv::Scalar(c.dst[0], c.dst[1], c.dst[2], c.dst[3]));
        const cv::Mat pic(1, 1, CV_8UC4, cv::Scalar(c.src[0], c.src[1], c.src[2], c.src[3]));
        overlayImage(base, pic, {0, 0});
        EXPECT_EQ(base.at<Px>(0, 0), c.expected) << c.name;
    }
}

TEST(ImageLibraryOverlay, ClipsToTheBase)
{
    // Without alpha the picture becomes opaque, so a covered pixel must equal the source and an
    // uncovered one the black background. No blending enters into the expected value.
    const cv::Mat pic = patterned(3, 3, false);
    const cv::Mat src = toBgra(pic);
    const struct {
        // Besides partial overlaps, {4, 0} and {0, -3} lie just outside the 4 x 4 base and must
        // change nothing. The INT_MIN and INT_MAX positions would overflow if a width were added
        // in int.
        Point at;
    } cases[] = {{{-1, -1}}, {{3, 3}}, {{-2, 2}}, {{1, -2}}, {{0, 0}}, {{4, 0}}, {{0, -3}}, {{INT_MIN, INT_MAX}},
                 {{INT_MAX, 0}}};
    for (const auto& c : cases) {
        cv::Mat base = test::solidPicture(4, 4, cv::Scalar(0, 0, 0, 255));
        overlayImage(base, src, c.at);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Computed in 64 bits because 0 - INT_MIN does not fit an int. At {-1, -1}, base
                // pixel (0, 0) shows source pixel (1, 1), while x = 3 would need source column 4
                // and stays background.
                const long long sx = (long long)x - c.at.x, sy = (long long)y - c.at.y;
                const Px expected =
                    sx >= 0 && sx < 3 && sy >= 0 && sy < 3 ? src.at<Px>(int(sy), int(sx)) : Px(0, 0, 0, 255);
                ASSERT_EQ(base.at<Px>(y, x), expected) << c.at.x << "," << c.at.y << " at " << x << "," << y;
            }
    }
}

TEST(ImageLibraryOverlay, PictureLargerThanTheBaseCoversIt)
{
    const cv::Mat src = toBgra(patterned(10, 10, false));
    cv::Mat base = newImage(4, 4);
    overlayImage(base, src, {-2, -3});
    // A negative offset becomes the start inside the source: base (0, 0) shows source column 2,
    // row 3.
    EXPECT_TRUE(samePixels(base, src(cv::Rect(2, 3, 4, 4))));
}

// The rule of over in integers, rounded to nearest: colours are averages
// weighted by a x 255 and da x (255 - a), divided by the sum of the weights.
Px overReference(Px s, Px d)
{
    const int a = s[3], da = d[3];
    // Also keeps the division below from being 0 / 0 when both alphas are zero. From here on a is
    // at least 1, so the sum of the weights is at least 255.
    if (a == 0) return d;
    // The weights add up to at most 255 * 255 = 65025, so a product with a colour stays far within
    // an int. For alpha 128 over 128 they are 32640 and 16256.
    const int sw = a * 255, dw = da * (255 - a);
    Px out;
    // Adding half the divisor rounds to nearest. Blue 255 over 0 at those weights is (8323200 +
    // 24448) / 48896 = 170. A weighted average cannot exceed 255, so the cast to a byte loses
    // nothing.
    for (int k = 0; k < 3; ++k) out[k] = std::uint8_t((s[k] * sw + d[k] * dw + (sw + dw) / 2) / (sw + dw));
    // With the same weights alpha is 128 + (16256 + 127) / 255 = 128 + 64 = 192.
    out[3] = std::uint8_t(a + (dw + 127) / 255);
    return out;
}

TEST(ImageLibraryOverlay, EveryAlphaOverEveryKindOfBaseFollowsTheRule)
{
    // Row r of the picture holds every alpha; the base rows are opaque,
    // transparent, half, or mixed within a group of pixels.
    const int baseAlphas[] = {255, 0, 128, 1, 254, -1};
    cv::Mat pic(6 * 8, 256, CV_8UC4), base(6 * 8, 256, CV_8UC4);
    for (int y = 0; y < pic.rows; ++y)
        for (int x = 0; x < 256; ++x) {
            const int kind = baseAlphas[y / 8];
            const int da = kind >= 0 ? kind : (x % 3 == 0 ? 255 : x % 3 == 1 ? 0 : 77);
            pic.at<Px>(y, x) =
                Px(std::uint8_t(x * 3 + y), std::uint8_t(255 - x), std::uint8_t(y * 29), std::uint8_t(x));
            base.at<Px>(y, x) = Px(std::uint8_t(y * 5), std::uint8_t(x * 7), std::uint8_t(200 - y), std::uint8_t(da));
        }
    // overlayImage writes into its first argument, so the untouched base is kept for computing
    // what each pixel should be.
    cv::Mat blended = base.clone();
    overlayImage(blended, pic, {0, 0});
    for (int y = 0; y < pic.rows; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(blended.at<Px>(y, x), overReference(pic.at<Px>(y, x), base.at<Px>(y, x)))
                << "alpha " << x << " over alpha " << int(base.at<Px>(y, x)[3]);
}

TEST(ImageLibraryOverlay, LargePicturesBlendLikeSmallOnes)
{
    // Large enough for the rows to be shared between threads, placed at an
    // odd offset so that pixel groups straddle the picture's edge.
    cv::Mat pic = patterned(600, 500, true);
    cv::Mat base = patterned(640, 520, true);
    // Makes three bands of base alpha: rows 0 to 199 opaque, 200 to 299 transparent, and the rest
    // with the pattern's varying alphas.
    base(cv::Rect(0, 0, 640, 200)).setTo(cv::Scalar(30, 60, 90, 255));
    base(cv::Rect(0, 200, 640, 100)).setTo(cv::Scalar::all(0));
    cv::Mat expected = base.clone();
    overlayImage(base, pic, {17, -9});
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 600; ++x) {
            const int bx = x + 17, by = y - 9;
            // With this offset only the picture's first nine rows fall outside, since its last
            // column lands on 616 and its last row on 490.
            if (bx >= 640 || by < 0 || by >= 520) continue;
            // Blending into "expected" in place works because each base pixel is met once only.
            expected.at<Px>(by, bx) = overReference(pic.at<Px>(y, x), expected.at<Px>(by, bx));
        }
    EXPECT_TRUE(samePixels(base, expected));
}

TEST(ImageLibraryOverlay, ThreeChannelPicturesAreOpaque)
{
    cv::Mat base = newImage(2, 2);
    // The three-channel picture is passed as it is, so overlayImage itself must treat it as alpha
    // 255. Position {1, 1} leaves the other three pixels transparent.
    overlayImage(base, cv::Mat(1, 1, CV_8UC3, cv::Scalar(5, 6, 7)), {1, 1});
    EXPECT_EQ(base.at<Px>(1, 1), Px(5, 6, 7, 255));
    EXPECT_EQ(base.at<Px>(0, 0), Px(0, 0, 0, 0));
}

// "Over" in floating point, every value in 0..1: outA = as + ad (1 - as),
// outC = (Cs as + Cd ad (1 - as)) / outA; returned on the 0..255 scale.
struct FloatOver {
    // The three colours are in the same order as in the pixels compared with them.
    double c[3];
    double a;
};
// Nothing is rounded here, so the callers round and allow a difference of 1. Where both alphas are
// zero the colour has no meaning and is set to 0, which avoids dividing by zero.
FloatOver floatOver(Px s, Px d)
{
    const double as = s[3] / 255.0, ad = d[3] / 255.0;
    FloatOver out{};
    out.a = as + ad * (1 - as);
    for (int k = 0; k < 3; ++k)
        out.c[k] = out.a > 0 ? (s[k] / 255.0 * as + d[k] / 255.0 * ad * (1 - as)) / out.a * 255.0 : 0.0;
    out.a *= 255.0;
    return out;
}

TEST(ImageLibraryOverlay, SoftOverSoftMatchesTheFloatingPointRule)
{
    // Two overlapping soft edges where green is 255 in both: dividing by an
    // alpha rounded down made it 256, stored as 0.
    {
        cv::Mat base(1, 1, CV_8UC4, cv::Scalar(174, 255, 44, 148));
        const cv::Mat pic(1, 1, CV_8UC4, cv::Scalar(163, 255, 184, 94));
        overlayImage(base, pic, {0, 0});
        // The exact alpha is 94 + 148 * 161 / 255 = 187.44. With 187 as the divisor green would be
        // 255 * 187.44 / 187 = 255.6, which rounds to 256 and wraps to 0 in a byte.
        const FloatOver f = floatOver(Px(163, 255, 184, 94), Px(174, 255, 44, 148));
        const Px got = base.at<Px>(0, 0);
        EXPECT_EQ(got[1], 255);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], std::lround(f.c[k]), 1) << k;
        EXPECT_NEAR(got[3], std::lround(f.a), 1);
    }

    // Random pairs, rows of an odd length so that both the groups of four
    // and the single pixels at each row's end are blended. A quarter of the
    // alphas are 0 or 255 and a quarter of the rows are uniformly soft, so
    // every kind of group (all opaque, all invisible, mixed) comes up.
    std::mt19937 rng(20240613);
    // The seed is fixed, so a failing pair comes up again on the next run. Of the eight equally
    // likely kinds, 0 gives an invisible and 1 an opaque alpha, which makes up the quarter.
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 7);
    auto alpha = [&] {
        const int k = kind(rng);
        return k == 0 ? 0 : k == 1 ? 255 : byte(rng);
    };
    // 1001 is 4 * 250 + 1, so one pixel is left over at the end of each row.
    constexpr int kCols = 1001, kRows = 100;  // 100100 pairs
    cv::Mat pic(kRows, kCols, CV_8UC4), base(kRows, kCols, CV_8UC4);
    for (int y = 0; y < kRows; ++y) {
        // Every fourth row draws both alphas from 1 to 254 by 1 + byte % 254, so neither shortcut,
        // for invisible or for opaque pixels, can apply anywhere in it.
        const bool soft = y % 4 == 3;
        for (int x = 0; x < kCols; ++x) {
            pic.at<Px>(y, x) = Px(std::uint8_t(byte(rng)), std::uint8_t(byte(rng)), std::uint8_t(byte(rng)),
                                  std::uint8_t(soft ? 1 + byte(rng) % 254 : alpha()));
            base.at<Px>(y, x) = Px(std::uint8_t(byte(rng)), std::uint8_t(byte(rng)), std::uint8_t(byte(rng)),
                                   std::uint8_t(soft ? 1 + byte(rng) % 254 : alpha()));
        }
    }
    cv::Mat blended = base.clone();
    overlayImage(blended, pic, {0, 0});
    int checked = 0;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kCols; ++x) {
            const Px s = pic.at<Px>(y, x), d = base.at<Px>(y, x), got = blended.at<Px>(y, x);
            // These cases have an exact answer and get no tolerance: an invisible pixel leaves
            // even the base's hidden colour as it was.
            if (s[3] == 0) {
                ASSERT_EQ(got, d) << "invisible over " << d << " at " << x << "," << y;
                continue;
            }
            // An opaque pixel, or any visible one over an empty base, must arrive unchanged.
            // Rounding that shifts it by one is an error here.
            if (s[3] == 255 || d[3] == 0) {
                ASSERT_EQ(got, s) << s << " over " << d << " at " << x << "," << y;
                continue;
            }
            const FloatOver f = floatOver(s, d);
            for (int k = 0; k < 3; ++k)
                ASSERT_LE(std::abs(got[k] - std::lround(f.c[k])), 1)
                    << "channel " << k << ": " << s << " over " << d << " gives " << got << " at " << x << "," << y;
            ASSERT_LE(std::abs(got[3] - std::lround(f.a)), 1) << s << " over " << d << " gives " << got;
            ++checked;
        }
    // Keeps the loop from passing by skipping nearly everything. The 25 soft rows give 25025
    // checked pairs, so the limit also asks for a good number from the mixed rows.
    EXPECT_GT(checked, 40000);
}

// -------------------------------------------------------- adjustments -----

TEST(ImageLibraryAdjust, BrightnessAndContrastSaturate)
{
    // Contrast multiplies first and brightness is added after: 100 * 1.5 + 10 = 160, where the
    // other order would give 165. The product 101 * 0.3 = 30.3 rounds to 30, and results outside
    // 0..255 stop at the ends.
    const struct {
        int value, brightness;
        double contrast;
        int expected;
    } cases[] = {
        {100, 0, 1.0, 100}, {100, 50, 1.0, 150}, {200, 100, 1.0, 255}, {50, -100, 1.0, 0},
        {100, 0, 2.0, 200}, {200, 0, 2.0, 255},  {101, 0, 0.3, 30},    {100, 10, 1.5, 160},
        {100, 0, 0.0, 0},   {100, 0, -1.0, 0},
    };
    for (const auto& c : cases) {
        const cv::Mat pic(1, 1, CV_8UC4, cv::Scalar(c.value, c.value, c.value, 77));
        const cv::Mat out = brightnessContrast(pic, c.brightness, c.contrast);
        const auto e = std::uint8_t(c.expected);
        // The alpha of 77 must come through whatever the settings, since only the colours are
        // adjusted.
        EXPECT_EQ(out.at<Px>(0, 0), Px(e, e, e, 77)) << c.value << " " << c.brightness << " " << c.contrast;
    }
    const cv::Mat bgr(1, 1, CV_8UC3, cv::Scalar(10, 100, 250));
    EXPECT_EQ(brightnessContrast(bgr, 10, 1.0).at<cv::Vec3b>(0, 0), cv::Vec3b(20, 110, 255));
}

TEST(ImageLibraryAdjust, ReduceOpacitySaturates)
{
    // The amount is subtracted from alpha, so a negative one makes the picture more opaque. 100 -
    // INT_MIN does not fit an int, yet the answer must still be the limit of 255.
    const struct {
        int alpha, amount, expected;
    } cases[] = {{100, 30, 70}, {100, 200, 0}, {100, -30, 130}, {100, -200, 255}, {0, 10, 0}, {255, 0, 255},
                 {100, INT_MIN, 255}, {100, INT_MAX, 0}};
    for (const auto& c : cases) {
        // Two pixels wide with the second one checked, so changing only the first pixel is not
        // enough. The picture is altered in place.
        cv::Mat pic(1, 2, CV_8UC4, cv::Scalar(1, 2, 3, c.alpha));
        reduceOpacity(pic, c.amount);
        EXPECT_EQ(pic.at<Px>(0, 1), Px(1, 2, 3, std::uint8_t(c.expected))) << c.alpha << " " << c.amount;
    }
}

TEST(ImageLibraryAdjust, RotationEnlargesToHoldThePicture)
{
    const cv::Mat pic = test::solidPicture(40, 20, cv::Scalar(10, 20, 30, 255));
    const struct {
        // The sides are w cos + h sin and w sin + h cos, rounded up. For 30 degrees that is 34.64
        // + 10 = 44.64, so 45, and 20 + 17.32 = 37.32, so 38. Quarter turns must keep the exact
        // sides, although the cosine of 90 degrees is not quite zero in floating point and could
        // push a side up by one.
        double degrees;
        cv::Size size;
    } cases[] = {{0, {40, 20}},   {90, {20, 40}},   {-90, {20, 40}}, {180, {40, 20}},
                 {360, {40, 20}}, {30, {45, 38}},   {45, {43, 43}},  {-45, {43, 43}}};
    for (const auto& c : cases) {
        const cv::Mat out = rotateImage(pic, c.degrees);
        EXPECT_EQ(out.size(), c.size) << c.degrees;
        EXPECT_EQ(out.type(), CV_8UC4) << c.degrees;
    }
}

TEST(ImageLibraryAdjust, QuarterTurnsAreCounterClockwise)
{
    // Exact equality is asked for, so a quarter turn may not smooth or shift the pixels by a
    // fraction.
    const cv::Mat pic = toBgra(patterned(4, 2, false));
    const cv::Mat left = rotateImage(pic, 90);
    ASSERT_EQ(left.size(), cv::Size(2, 4));
    // The top-left corner goes to the bottom-left, the top-right to the top-left.
    EXPECT_EQ(left.at<Px>(3, 0), pic.at<Px>(0, 0));
    EXPECT_EQ(left.at<Px>(0, 0), pic.at<Px>(0, 3));
    const cv::Mat right = rotateImage(pic, -90);
    // Turned clockwise, the top-left corner goes to the top-right, which is column 1 of a picture
    // two pixels wide.
    EXPECT_EQ(right.at<Px>(0, 1), pic.at<Px>(0, 0));
    EXPECT_TRUE(samePixels(rotateImage(pic, 0), pic));
}

TEST(ImageLibraryAdjust, RotatedSquareHasTransparentCornersAndAnUnchangedMiddle)
{
    const cv::Mat pic = test::solidPicture(20, 20, cv::Scalar(10, 200, 30, 255));
    const cv::Mat out = rotateImage(pic, 45);
    ASSERT_EQ(out.size(), cv::Size(29, 29));  // 20 * sqrt(2) = 28.3
    for (cv::Point corner : {cv::Point(0, 0), cv::Point(28, 0), cv::Point(0, 28), cv::Point(28, 28)})
        EXPECT_EQ(out.at<Px>(corner), Px(0, 0, 0, 0)) << corner;
    EXPECT_EQ(out.at<Px>(14, 14), Px(10, 200, 30, 255));
    // The edge pixels fade in alpha only, not towards black.
    for (int x = 0; x < 29; ++x) {
        // The surroundings are transparent black. Averaging plain colours with them would pull the
        // green of 200 down at the rim, so each visible pixel in this row is held near 200
        // whatever its alpha.
        const Px p = out.at<Px>(14, x);
        if (p[3] > 0) {
            EXPECT_NEAR(p[1], 200, 2) << x;
        }
    }
    // A see-through picture keeps its colour and alpha inside.
    const cv::Mat faint = rotateImage(test::solidPicture(20, 20, cv::Scalar(10, 200, 30, 60)), 30);
    EXPECT_EQ(faint.at<Px>(faint.rows / 2, faint.cols / 2), Px(10, 200, 30, 60));
    for (int x = 0; x < faint.cols; ++x) {
        const Px p = faint.at<Px>(faint.rows / 2, x);
        if (p[3] > 0) {
            EXPECT_NEAR(p[1], 200, 4) << x;
        }
    }
}

TEST(ImageLibraryAdjust, ResizeScalesAndRefusesEmptySizes)
{
    const cv::Mat pic = test::solidPicture(4, 2, cv::Scalar(1, 2, 3, 4));
    const cv::Mat big = resizeImage(pic, 9, 5);
    ASSERT_EQ(big.size(), cv::Size(9, 5));
    // The last pixel of a uniform picture must keep its colour even at alpha 4, so neither the
    // border nor the low alpha may change it.
    EXPECT_EQ(big.at<Px>(4, 8), Px(1, 2, 3, 4));
    cv::Mat ramp(1, 2, CV_8UC4);
    ramp.at<Px>(0, 0) = Px(0, 0, 0, 255);
    ramp.at<Px>(0, 1) = Px(200, 200, 200, 255);
    const cv::Mat wide = resizeImage(ramp, 4, 1);
    // Column 1 of 4 has its centre at 1.5 * 2 / 4 - 0.5 = 0.25 in the source, about a quarter of
    // the way to 200. Taking the nearest pixel would give 0 and fail.
    EXPECT_GT(wide.at<Px>(0, 1)[0], 0);  // bilinear: a value between the two
    EXPECT_LT(wide.at<Px>(0, 1)[0], 200);
    EXPECT_TRUE(resizeImage(pic, 0, 5).empty());
    EXPECT_TRUE(resizeImage(pic, 5, -1).empty());
    EXPECT_TRUE(resizeImage(cv::Mat(), 5, 5).empty());
}

// ------------------------------------------------------------ drawing -----

std::vector<cv::Point> inked(const cv::Mat& img)
{
    std::vector<cv::Point> out;
    for (int y = 0; y < img.rows; ++y)
        for (int x = 0; x < img.cols; ++x)
            if (img.at<Px>(y, x)[3] != 0) out.emplace_back(x, y);
    return out;
}

TEST(ImageLibraryDraw, FilledRectangleCoversExactlyItsSize)
{
    cv::Mat img = newImage(12, 12);
    drawRectangle(img, {2, 3}, {4, 5}, cv::Scalar(1, 2, 3, 255), -1, kLine8);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // The last column is 2 + 4 - 1 = 5 and the last row 3 + 5 - 1 = 7. OpenCV includes
            // both corners of a rectangle, so passing position plus size unchanged would paint one
            // row and one column too many.
            const bool inside = x >= 2 && x <= 5 && y >= 3 && y <= 7;
            ASSERT_EQ(img.at<Px>(y, x), inside ? Px(1, 2, 3, 255) : Px(0, 0, 0, 0)) << x << "," << y;
        }
}

TEST(ImageLibraryDraw, RectangleOutlineRunsAlongItsEdges)
{
    cv::Mat img = newImage(12, 12);
    drawRectangle(img, {2, 3}, {4, 5}, cv::Scalar(9, 9, 9, 255), 1, kLine8);
    EXPECT_EQ(img.at<Px>(3, 2)[3], 255);
    EXPECT_EQ(img.at<Px>(7, 5)[3], 255);
    EXPECT_EQ(img.at<Px>(5, 4)[3], 0);  // inside stays empty
    EXPECT_EQ(img.at<Px>(8, 5)[3], 0);  // one past the bottom
    // Two rows of 4 pixels and two sides of 5 - 2 = 3 between them make 14.
    EXPECT_EQ(inked(img).size(), 14u);
}

TEST(ImageLibraryDraw, BadValuesNeverThrow)
{
    cv::Mat img = newImage(20, 20);
    EXPECT_NO_THROW(drawLine(img, {0, 0}, {19, 19}, cv::Scalar(255, 0, 0, 255), 0, kLine8));
    // Looked at straight away, because the very thick line drawn next may paint over this pixel.
    EXPECT_EQ(img.at<Px>(10, 10), Px(255, 0, 0, 255));  // thickness 0 draws one pixel wide
    EXPECT_NO_THROW(drawLine(img, {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, cv::Scalar::all(255), 1000000, 3));
    EXPECT_NO_THROW(drawArrow(img, {5, 5}, {5, 5}, cv::Scalar::all(255), -4, kLineAntiAliased, 0.1));
    EXPECT_NO_THROW(drawCircle(img, {5, 5}, -3, cv::Scalar::all(255), 1, kLine8));
    // The far corner would be INT_MAX + INT_MAX - 1, which an int cannot hold. The values have to
    // be limited before they are added.
    EXPECT_NO_THROW(drawRectangle(img, {INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}, cv::Scalar::all(255), -1, kLine8));
    EXPECT_NO_THROW(fillPolygon(img, {}, cv::Scalar::all(255), kLine8));
    // An empty picture has no pixels to draw on, and the calls must return without raising
    // OpenCV's errors.
    cv::Mat none;
    EXPECT_NO_THROW(drawLine(none, {0, 0}, {5, 5}, cv::Scalar::all(255), 1, kLine8));
    EXPECT_NO_THROW(drawText(none, "文字", {0, 0}, cv::Scalar::all(255), {}));
}

TEST(ImageLibraryDraw, ShapesLandWhereAsked)
{
    cv::Mat img = newImage(40, 40);
    drawCircle(img, {20, 20}, 8, cv::Scalar(0, 255, 0, 255), -1, kLine8);
    EXPECT_EQ(img.at<Px>(20, 20), Px(0, 255, 0, 255));
    // Column 27 is 7 from the centre and inside the radius of 8; column 30 is 10 away and must
    // stay empty.
    EXPECT_EQ(img.at<Px>(20, 27), Px(0, 255, 0, 255));
    EXPECT_EQ(img.at<Px>(20, 30)[3], 0);

    img = newImage(40, 40);
    fillPolygon(img, {{0, 0}, {30, 0}, {0, 30}}, cv::Scalar(7, 7, 7, 255), kLine8);
    EXPECT_EQ(img.at<Px>(5, 5), Px(7, 7, 7, 255));
    // The slanted side runs along x + y = 30, so (5, 5) is inside and (30, 30) well outside.
    EXPECT_EQ(img.at<Px>(30, 30)[3], 0);

    img = newImage(40, 40);
    drawArrow(img, {5, 20}, {35, 20}, cv::Scalar(0, 0, 255, 255), 1, kLineAntiAliased, 0.3);
    // The head's barbs reach above and below the shaft near the tip.
    bool above = false, below = false;
    // The shaft is one pixel wide along y = 20, so rows above 18 and below 22 near the tip can
    // only be reached by the head.
    for (const cv::Point& p : inked(img)) {
        above |= p.x > 25 && p.y < 18;
        below |= p.x > 25 && p.y > 22;
    }
    EXPECT_TRUE(above);
    EXPECT_TRUE(below);
}

TEST(ImageLibraryDraw, ChineseTextInksInsideItsBox)
{
    cv::Mat img = newImage(100, 200);
    TextStyle style;
    style.size = 32;
    style.weight = 40;
    drawText(img, "中文", {20, 10}, cv::Scalar(0, 0, 255, 255), style);
    const auto ink = inked(img);
    ASSERT_GT(ink.size(), 100u);
    cv::Rect box = cv::boundingRect(ink);
    EXPECT_GE(box.x, 20);
    EXPECT_GE(box.y, 10);
    // Two characters of size 32 with 4 pixels to spare. Together with the lower bounds on x and y,
    // this takes the given point as the top-left of the text and not as its baseline.
    EXPECT_LE(box.x + box.width, 20 + 2 * 32 + 4);
    EXPECT_LE(box.y + box.height, 10 + 40);
    EXPECT_GT(box.width, 40);  // two glyphs, not tofu of a missing font
    // Fully covered pixels carry the exact colour.
    int solid = 0;
    for (const cv::Point& p : ink)
        if (img.at<Px>(p)[3] == 255) {
            // Edge pixels are only partly covered and are not compared. The count makes sure that
            // the colour check ran on a fair number of pixels.
            ++solid;
            EXPECT_EQ(img.at<Px>(p), Px(0, 0, 255, 255));
        }
    EXPECT_GT(solid, 20);
}

TEST(ImageLibraryDraw, LineBreaksStartNewLinesAndBoldInksMore)
{
    TextStyle style;
    style.size = 20;
    style.weight = 40;
    cv::Mat one = newImage(120, 200);
    drawText(one, "文字", {10, 10}, cv::Scalar::all(255), style);
    cv::Mat two = newImage(120, 200);
    drawText(two, "文字\r\n文字", {10, 10}, cv::Scalar::all(255), style);
    const cv::Rect a = cv::boundingRect(inked(one));
    const cv::Rect b = cv::boundingRect(inked(two));
    EXPECT_EQ(a.x, b.x);
    // The second line must add at least most of a line's height, and the limit of three heights
    // catches a "\r\n" that is counted as two breaks.
    EXPECT_GT(b.height, a.height + 15);
    EXPECT_LT(b.height, 3 * a.height);

    cv::Mat bold = newImage(120, 200);
    style.weight = 70;
    drawText(bold, "文字", {10, 10}, cv::Scalar::all(255), style);
    // Compares the number of inked pixels and not the width, since bolder strokes need not make
    // the text wider.
    EXPECT_GT(inked(bold).size(), inked(one).size());

    // Weights from 100 on are taken on the usual scale: 400 is 40, 700 is 70.
    cv::Mat normal400 = newImage(120, 200);
    style.weight = 400;
    drawText(normal400, "文字", {10, 10}, cv::Scalar::all(255), style);
    EXPECT_TRUE(samePixels(normal400, one));
    cv::Mat bold700 = newImage(120, 200);
    style.weight = 700;
    drawText(bold700, "文字", {10, 10}, cv::Scalar::all(255), style);
    EXPECT_TRUE(samePixels(bold700, bold));
}

// ------------------------------------------------------------ encoding ----

TEST(ImageLibraryEncode, PngRoundTripKeepsAlpha)
{
    const cv::Mat src = patterned(9, 7, true);
    // The format name is accepted in either case and with or without the dot.
    for (const char* ext : {"png", "PNG", ".png"}) {
        const Bytes8 bytes = encodeImage(src, ext);
        ASSERT_GT(bytes.size(), 8u) << ext;
        EXPECT_EQ(bytes[1], 'P');
        EXPECT_TRUE(samePixels(decodeImage(bytes), src)) << ext;
    }
    // Compression level 0 changes the size of the file and not its pixels, so the round trip must
    // still be exact.
    const Bytes8 fast = encodeImage(src, "png", kPngCompression, 0);
    EXPECT_TRUE(samePixels(decodeImage(fast), src));
}

TEST(ImageLibraryEncode, JpegDropsAlphaAndKeepsColourBytes)
{
    cv::Mat src = test::solidPicture(16, 16, cv::Scalar(0, 0, 0, 0));
    // The halves meet at column 8, on the border of JPEG's 8 x 8 blocks, and the samples at
    // columns 1 and 14 keep away from it. The loss of JPEG thus hardly touches them.
    src(cv::Rect(8, 0, 8, 16)).setTo(cv::Scalar(250, 250, 250, 255));
    const cv::Mat back = decodeImage(encodeImage(src, "JPG"));
    ASSERT_EQ(back.channels(), 3);
    EXPECT_LT(back.at<cv::Vec3b>(8, 1)[0], 10);  // transparent black is black
    EXPECT_GT(back.at<cv::Vec3b>(8, 14)[0], 240);
    EXPECT_EQ(decodeImage(encodeImage(src, "jpeg")).channels(), 3);

    const cv::Mat noisy = patterned(64, 64, false);
    // Only the sizes are compared, which shows that the quality setting reaches the encoder
    // without depending on exact file lengths.
    const auto low = encodeImage(noisy, "jpg", kJpegQuality, 5);
    const auto high = encodeImage(noisy, "jpg", kJpegQuality, 100);
    ASSERT_FALSE(low.empty());
    EXPECT_LT(low.size(), high.size());
}

TEST(ImageLibraryEncode, BmpKeepsAlphaAndUnknownFormatsFail)
{
    const cv::Mat src = patterned(5, 3, true);
    EXPECT_TRUE(samePixels(decodeImage(encodeImage(src, "Bmp")), src));
    // An unknown or missing format name gives empty bytes and no exception, and so does an empty
    // picture.
    EXPECT_TRUE(encodeImage(src, "nosuchformat").empty());
    EXPECT_TRUE(encodeImage(src, "").empty());
    EXPECT_TRUE(encodeImage(cv::Mat(), "png").empty());
}

TEST(ImageLibraryEncode, WriteImageReportsFailure)
{
    test::TempDir dir;
    const cv::Mat src = patterned(4, 4, true);
    const std::string path = dir.file("合成 图.png");
    ASSERT_TRUE(writeImage(path, src));
    EXPECT_TRUE(samePixels(readImage(path), src));
    ASSERT_TRUE(writeImage(dir.file("a.bmp"), src));
    EXPECT_TRUE(samePixels(readImage(dir.file("a.bmp")), src));

    // A folder that cannot exist: its parent is a file.
    test::writeText(dir.file("plain"), "x");
    // The folder part of this path is a plain file, so the file cannot be created and the failure
    // must come back as false.
    EXPECT_FALSE(writeImage(dir.file("plain/b.png"), src));
    EXPECT_FALSE(writeImage(dir.file("c.nosuchformat"), src));
    EXPECT_FALSE(writeImage(dir.file("noextension"), src));
    EXPECT_FALSE(writeImage(dir.file("d.png"), cv::Mat()));
    // A refused picture must leave no content behind under its name.
    EXPECT_FALSE(test::fileBytes(dir.file("d.png")).size() > 0);
}

// -------------------------------------------------------------- video -----

class ImageLibraryVideo : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string video;

    // Writes a three-frame clip for each test, with blue at 0, 100 and 200 so that the order of
    // frames can be told. The assertion stops the test before its body if the writer cannot be
    // opened.
    void SetUp() override
    {
        video = dir.file("镜头 01.avi");
        cv::VideoWriter writer(video, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(32, 24));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 3; ++i) writer.write(cv::Mat(24, 32, CV_8UC3, cv::Scalar(i * 100, 50, 200)));
        // Finishes the file; the tests open it by name right after this.
        writer.release();
    }
    // The environment belongs to the whole process, so a value left behind would send later
    // openCamera calls to this clip.
    void TearDown() override { unsetenv("TPHCQ_CAMERA"); }
};

TEST_F(ImageLibraryVideo, CameraStandInGivesItsFramesThenEnds)
{
    // Has to be set before openCamera, which then opens the named file in place of a device. The
    // frames come back with four channels although the clip has three.
    setenv("TPHCQ_CAMERA", video.c_str(), 1);
    cv::VideoCapture cam;
    ASSERT_TRUE(openCamera(cam, 0));
    for (int i = 0; i < 3; ++i) {
        const cv::Mat frame = readVideoFrame(cam);
        ASSERT_EQ(frame.type(), CV_8UC4) << i;
        EXPECT_EQ(frame.size(), cv::Size(32, 24));
        const Px p = frame.at<Px>(12, 16);
        // Motion JPEG is lossy, so a tolerance of 8 is allowed, far less than the step of 100
        // between frames.
        EXPECT_NEAR(p[0], i * 100, 8) << i;
        EXPECT_NEAR(p[2], 200, 8) << i;
        EXPECT_EQ(p[3], 255);
    }
    // The end of the clip shows as an empty picture, which a reading loop can take as its signal
    // to stop.
    EXPECT_TRUE(readVideoFrame(cam).empty());
}

TEST_F(ImageLibraryVideo, VideoFilesOpenAndMissingOnesDoNot)
{
    cv::VideoCapture file;
    ASSERT_TRUE(openVideoFile(file, video));
    EXPECT_FALSE(readVideoFrame(file).empty());

    cv::VideoCapture missing;
    EXPECT_FALSE(openVideoFile(missing, dir.file("没有.avi")));
    // Reading from a capture that failed to open gives an empty picture too, so a caller sees the
    // same result as at the end of a clip.
    EXPECT_TRUE(readVideoFrame(missing).empty());
    setenv("TPHCQ_CAMERA", dir.file("没有.avi").c_str(), 1);
    cv::VideoCapture cam;
    // A named file that is missing makes the opening fail. Falling back to device 0 would break
    // this test on a machine with a camera.
    EXPECT_FALSE(openCamera(cam, 0));
}

}  // namespace
}  // namespace tphcq
