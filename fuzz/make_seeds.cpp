// Writes starting inputs for the fuzz targets, one folder each: DIR/picture
// holds small pictures of every kind the reader takes, DIR/draft small
// drafts (canvas, background picture, a shape, a picture element), put
// together block by block the way another program would write them;
// DIR/player self-playing packages, DIR/update server answers and names,
// DIR/zip entry lists and an archive, DIR/gbk texts, DIR/wav sound files.
#include "export/player_package.h"
#include "imaging/image_library.h"
#include "imaging/png_writer.h"
#include "platform/wav_file.h"

#include <opencv2/imgcodecs.hpp>

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The stream creates the file, or overwrites one from an earlier run, but never a folder, so the
// parent folder must exist before the call.
void save(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The extension chooses the encoder, and params takes imencode's pairs of setting and value.
Bytes encoded(const std::string& ext, const cv::Mat& img, const std::vector<int>& params = {})
{
    Bytes out;
    cv::imencode(ext, img, out, params);
    return out;
}

// Gives the same picture on each run. Values wrap at 256 in the cast: at x=6, y=4, k=3 the sum is
// 174+52+213=439, stored as 183.
cv::Mat pattern(int w, int h, int channels)
{
    cv::Mat img(h, w, CV_8UC(channels));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < channels; ++k) img.ptr(y)[x * channels + k] = std::uint8_t(x * 29 + y * 13 + k * 71);
    return img;
}

// Writes the low n bytes of v in little-endian order over bytes that must already be there; it
// never grows b. 300 in four bytes becomes 44, 1, 0, 0.
void put(Bytes& b, std::size_t at, std::uint32_t v, int n)
{
    for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Builds a BMP field by field, for variants the encoders are not asked for. The caller supplies
// the pixel data finished: rows padded to four bytes, or already run-length coded. With bit
// fields, palette carries the three colour masks instead, since they sit in the same place behind
// a 40-byte header: the pixels then start at 14+40+12=66.
Bytes bmp(std::int32_t w, std::int32_t h, std::uint16_t bpp, std::uint32_t compression, const Bytes& palette,
          const Bytes& data, std::uint32_t dibSize = 40)
{
    const std::size_t offset = 14 + dibSize + palette.size();
    Bytes b(offset, 0);
    b[0] = 'B';
    b[1] = 'M';
    put(b, 2, std::uint32_t(offset + data.size()), 4);
    put(b, 10, std::uint32_t(offset), 4);
    put(b, 14, dibSize, 4);
    put(b, 18, std::uint32_t(w), 4);
    // The cast keeps the bit pattern, so a height of -2 reads back as -2, which in a BMP means
    // rows stored from the top down.
    put(b, 22, std::uint32_t(h), 4);
    put(b, 26, 1, 2);
    put(b, 28, bpp, 2);
    put(b, 30, compression, 4);
    put(b, 34, std::uint32_t(data.size()), 4);
    std::copy(palette.begin(), palette.end(), b.begin() + std::ptrdiff_t(14 + dibSize));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// iconv moves o forward and counts outLeft down, so the difference is the length written. "宽=64"
// has 6 bytes in UTF-8 and gets a buffer of 16; 5 are written, 11 remain, and the string is cut to
// 5.
std::string gbk(const std::string& utf8)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* o = out.data();
    std::size_t inLeft = utf8.size(), outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Puts a four-byte little-endian length in front of the content; the length does not count itself.
// Empty content gives four zero bytes.
Bytes block(const Bytes& content)
{
    Bytes b(4);
    put(b, 0, std::uint32_t(content.size()), 4);
    b.insert(b.end(), content.begin(), content.end());
    return b;
}
Bytes block(const std::string& text) { return block(Bytes(text.begin(), text.end())); }
// Takes a by value and grows that copy, so a named block can be used in several drafts without
// being changed.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // These folders must exist before pic and draft run, since neither creates one.
    std::filesystem::create_directories(dir / "picture");
    std::filesystem::create_directories(dir / "picture_diff");
    std::filesystem::create_directories(dir / "draft");
    // The differential target starts from the same pictures.
    const auto pic = [&](const std::string& name, const Bytes& b) {
        save(dir / "picture" / name, b);
        save(dir / "picture_diff" / name, b);
    };

    const cv::Mat rgba = pattern(7, 5, 4), rgb = pattern(9, 4, 3), grey = pattern(6, 6, 1);
    cv::Mat deep;
    // 257 stretches 8 bits over the full 16-bit range: 255 becomes 65535 and 183 becomes 47031.
    rgba.convertTo(deep, CV_16U, 257.0);
    pic("rgba.png", encoded(".png", rgba));
    pic("rgb.png", encoded(".png", rgb));
    pic("grey.png", encoded(".png", grey));
    pic("deep.png", encoded(".png", deep));
    pic("bilevel.png", encoded(".png", grey, {cv::IMWRITE_PNG_BILEVEL, 1}));
    pic("own-writer.png", tphcq::encodePng(rgba));
    pic("colour.jpg", encoded(".jpg", rgb));
    pic("grey.jpg", encoded(".jpg", grey));
    pic("progressive.jpg", encoded(".jpg", pattern(17, 9, 3), {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
    pic("v4-alpha.bmp", tphcq::matToBmp(rgba));
    pic("24-bit.bmp", tphcq::matToBmp(rgb));
    pic("palette.bmp", encoded(".bmp", grey));
    // Three palette entries of four bytes each: blue, green, red and an unused zero.
    const Bytes palette = {255, 0, 0, 0, 0, 200, 0, 0, 10, 20, 250, 0};
    // RLE8 with both kinds of run: two pixels of index 1, two of index 2, end of line; then four
    // literal indices 0, 1, 2, 1, end of line, end of bitmap. That fills the 4x2 picture exactly.
    pic("rle8.bmp", bmp(4, 2, 8, 1, palette, {2, 1, 2, 2, 0, 0, 0, 4, 0, 1, 2, 1, 0, 0, 0, 1}));
    // In RLE4 one byte holds two indices that take turns, so a run of 4 with 0x12 gives 1, 2, 1,
    // 2.
    pic("rle4.bmp", bmp(4, 1, 4, 2, palette, {4, 0x12, 0, 0, 0, 1}));
    // The masks are 0xF800, 0x07E0 and 0x001F, low byte first. Two 16-bit pixels fill a four-byte
    // row, so two rows take 8 bytes.
    pic("bitfields-565.bmp", bmp(2, 2, 16, 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, Bytes(8, 0x5A)));
    pic("bitfields-32.bmp", bmp(2, 1, 32, 3, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0}, Bytes(8, 0x33)));
    // Two 24-bit pixels take 6 bytes, padded to 8 a row, hence 16 for two rows.
    pic("top-down.bmp", bmp(2, -2, 24, 0, {}, Bytes(16, 0x44)));

    const auto draft = [&](const std::string& name, const Bytes& b) { save(dir / "draft" / name, b); };
    const Bytes canvas = block(gbk("[画板]\r\n宽=64\r\n高=48\r\n背景色=16777215"));
    // A block of length zero, standing where the background picture would be. The parentheses
    // matter: Bytes{4, 0} would be the two bytes 4 and 0.
    const Bytes none = Bytes(4, 0);
    const Bytes rectangle = block(gbk("<元素 id=1>\r\n<名称=矩形1/>\r\n<类型=4/>\r\n<子类=2/>\r\n<帧数=1/>\r\n"
                                      "<始现帧=1/>\r\n<末现帧=3/>\r\n<当前帧=1/>\r\n<帧信息>\r\n"
                                      "<位置=10,20/>\r\n<大小=100,50/>\r\n<原大小=0,0/>\r\n<区域=0,0,0,0/>\r\n"
                                      "<比例=0/>\r\n<点集=0,0,5,5,/>\r\n<粗细=2/>\r\n<背景色=0/>\r\n<前景色=255/>\r\n"
                                      "<半径=0/>\r\n^#@%$</帧信息>\r\n</元素>"));
    const Bytes text = block(gbk("<元素 id=2>\r\n<名称=文字2/>\r\n<类型=9/>\r\n<始现帧=1/>\r\n<末现帧=1/>\r\n"
                                 "<帧信息>\r\n<位置=3,4/>\r\n<字体=真,假,真,宋体/>\r\n<内容=你好\r\n第二行/>\r\n"
                                 "^#@%$</帧信息>\r\n</元素>"));
    const Bytes picture = block(gbk("<元素 id=3>\r\n<名称=图像3/>\r\n<类型=11/>\r\n<始现帧=1/>\r\n<末现帧=2/>\r\n"
                                    "<帧信息>\r\n<位置=1,2/>\r\n<大小=7,5/>\r\n<图像参数=7,-3,1.25/>\r\n"
                                    "^#@%$</帧信息>\r\n</元素>"));
    // Nested blocks: the outer length covers both pictures together with their own length fields.
    // In a draft this block comes directly after the picture element it belongs to.
    const Bytes pictures = block(block(encoded(".png", rgba)) + block(encoded(".jpg", rgb)));
    draft("canvas.hccg", canvas + none);
    draft("background.hccg", canvas + block(encoded(".jpg", rgb)));
    draft("shapes.hccg", canvas + none + rectangle + text);
    draft("picture.hccg", canvas + none + picture + pictures + rectangle);
    // The keys the editor adds beyond the classic ones, in every block.
    const Bytes ownCanvas = block(gbk("[画板]\r\n宽=64\r\n高=48\r\n背景色=16777215\r\n帧率=10\r\n循环播放=真\r\n"
                                      "显示到最后帧=真\r\n帧数=4\r\n透明=2,\r\n重画方式=3,2,"));
    // Two frame records, each closed by ^#@%$. The second has fewer keys than the first.
    const Bytes sequence = block(gbk("<元素 id=1>\r\n<名称=图像1/>\r\n<类型=11/>\r\n<始现帧=1/>\r\n<末现帧=2/>\r\n"
                                     "<当前帧=1/>\r\n<实心=1/>\r\n<角度=30/>\r\n<序列=1/>\r\n<图片延时=200/>\r\n"
                                     "<序列时长=400/>\r\n<缩放=1/>\r\n<边界=1,2,7,5/>\r\n<帧信息>\r\n<位置=1,2/>\r\n"
                                     "<大小=7,5/>\r\n<半径=0/>\r\n<延时=200/>\r\n<原点集=0,0,3,3,/>\r\n"
                                     "<拖动=1,2,8,7/>\r\n^#@%$<位置=2,2/>\r\n<半径=0/>\r\n<延时=200/>\r\n"
                                     "^#@%$</帧信息>\r\n</元素>"));
    draft("own-keys.hccg", ownCanvas + block(encoded(".png", rgba)) + sequence + pictures);
    const Bytes whole = canvas + none + picture + pictures;
    // Drops the last 9 bytes, which belong to the JPEG, so the lengths in front of it promise more
    // than the file holds.
    draft("cut-short.hccg", Bytes(whole.begin(), whole.end() - 9));

    // Hides the free function put for the rest of main. Unlike pic and draft it creates its folder
    // itself.
    const auto put = [&](const std::string& folder, const std::string& name, const Bytes& b) {
        std::filesystem::create_directories(dir / folder);
        save(dir / folder / name, b);
    };
    // Copies the text as it is, without the length that block puts in front.
    const auto bytesOf = [](const std::string& t) { return Bytes(t.begin(), t.end()); };

    tphcq::PlayerPackage package;
    package.width = 9;
    package.height = 4;
    package.frameDurationMs = 40;
    package.frames = {encoded(".jpg", rgb), encoded(".jpg", pattern(9, 4, 1))};
    put("player", "silent.pkg", tphcq::encodePackage(package, 0));
    // The second argument matches the 100 filler bytes in front of the package; change both
    // together.
    put("player", "after-program.pkg", Bytes(100, 0x90) + tphcq::encodePackage(package, 100));
    package.soundTag = "WAV";
    package.sound = tphcq::wavHeader({8000, 1, 8}, 4) + Bytes{1, 2, 3, 4};
    put("player", "sound.pkg", tphcq::encodePackage(package, 0));
    // A frame larger than its canvas: refused before it is decoded.
    package.width = 2;
    package.height = 2;
    put("player", "large-frame.pkg", tphcq::encodePackage(package, 0));

    // Fields are separated by '|'. "\\n" puts a backslash and an n into the notes, not a line
    // break.
    put("update", "answer.txt", bytesOf("2.0.0.0|tphcq.zip|" + gbk("修复问题") + "\\n" + gbk("更新") + "|1"));
    put("update", "two-files.txt", bytesOf("1.5|a.zip|tphcq|notes|0|extra"));
    put("update", "traversal.txt", bytesOf("2.0|../tphcq"));
    put("update", "gbk-name.txt", bytesOf(gbk("更新说明.txt")));

    // fuzz_zip: an even first byte, then entries of flags, name length,
    // name, data length, data.
    const auto entry = [](std::uint8_t flags, const std::string& name, const std::string& data) {
        // The target reads the name length with & 31 and the data length as one byte. A name over
        // 31 bytes or data over 255 would shift everything behind it.
        Bytes b{flags, std::uint8_t(name.size())};
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(std::uint8_t(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };
    // The flags follow buildArchive: 1|4 is a UTF-8 name on a regular file, 8 a folder, 1|2|4 a
    // stored file, 0 a GBK name without a Unix type.
    put("zip", "entries", Bytes{0} + entry(1 | 4, "readme.txt", "hello") + entry(8, "bin/", "") +
                              entry(1 | 2 | 4, "bin/tool", "#!/bin/sh\n") + entry(0, gbk("更新说明.txt"), "说明"));
    // Flags 12 set both type bits, which makes the entry a link whose data is the path it points
    // to.
    put("zip", "unsafe-entries", Bytes{0} + entry(0, "..\\up.txt", "x") + entry(12, "link", "/etc/passwd"));
    // The second GBK byte of this character is 0x5C, the code of a backslash, so looking for
    // separators before decoding would split the name.
    put("zip", "gbk-backslash-byte", Bytes{0} + entry(0, gbk("誠.txt"), "x"));
    // A Windows separator after "./" and a GBK lead byte cut short: on Linux
    // a file whose name starts with a backslash, below the target.
    put("zip", "dot-backslash-cut-gbk", Bytes{0} + entry(0, std::string("./\\up.tx\xCA"), "x"));

    put("gbk", "text.txt", bytesOf(gbk("[画板]\r\n宽=64\r\n背景色=16777215\r\n<内容=你好，世界/>")));
    // 0xFF starts no GBK character, and the closing 0x81 is a lead byte with nothing after it.
    put("gbk", "broken.txt", Bytes{0xB8, 0xFC, 0xD0, 0x41, 0xFF, 0x81});

    // Five data bytes are an odd count, so a padding zero follows that the header's 5 does not
    // include.
    put("wav", "mono-8.wav", tphcq::wavHeader({8000, 1, 8}, 5) + Bytes{1, 2, 3, 4, 5, 0});
    put("wav", "stereo-16.wav", tphcq::wavHeader({44100, 2, 16}, 8) + Bytes(8, 0x40));
    Bytes withList = tphcq::wavHeader({22050, 1, 16}, 2);
    const Bytes list = bytesOf("LIST") + Bytes{4, 0, 0, 0} + bytesOf("INFO");
    // Offset 36 is where the 12-byte RIFF header and the 24-byte format chunk end. The 12 inserted
    // bytes move the samples from 44 to 56, so a reader has to walk the chunks to find them.
    withList.insert(withList.begin() + 36, list.begin(), list.end());
    put("wav", "list-chunk.wav", withList + Bytes{9, 9});
    return 0;
}
