/*
 * Gives the tests their dialog answers, temporary surroundings, hand-built file bytes and a GIF
 * reader. The scripted dialogs record each request where a list exists for it, then take the front
 * of an answer queue, so a test fills the queues before it triggers the action. The fixture starts
 * an editor on those dialogs and a temporary folder, and its destructor shuts the editor down
 * before either goes away. The byte builders stack: block puts an le32 length before its bytes,
 * and appendPngChunk frames its data with appendBe32.
 */
#include "test_support.h"

#include "app/startup.h"

#include <gif_lib.h>
#include <libdeflate.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

namespace tphcq::test {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline,
                const std::function<void()>& step)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        // The condition is looked at before the clock, so one that came true during the last step
        // still counts even if that step overran the deadline. A step that blocks is not
        // interrupted.
        if (std::chrono::steady_clock::now() > end) return false;
        if (step)
            step();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool processGone(int pid)
{
    // The kernel drops the /proc entry once a process is reaped, so a failed open means it is
    // gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The process name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so the last one is searched for. In "42 (a) b) Z 1" the state letter is two places after it.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

void ScriptedUi::showMessage(const std::string& text, const std::string& title, MessageIcon icon)
{
    messages.push_back({text, title, icon});
}

bool ScriptedUi::askYesNo(const std::string& text, const std::string&)
{
    questions.push_back(text);
    // Runs after the question is recorded and before the queue is read, so the callback can see
    // the question and may still queue its answer.
    if (whileAsking) whileAsking();
    if (yesNoAnswers.empty()) return false;
    bool a = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return a;
}

SaveChoice ScriptedUi::askSaveChanges(const std::string& text, const std::string&)
{
    saveQuestions.push_back(text);
    if (saveAnswers.empty()) return SaveChoice::Discard;
    const SaveChoice a = saveAnswers.front();
    saveAnswers.pop_front();
    return a;
}

std::optional<int> ScriptedUi::inputInteger(const std::string&, const std::string&, int)
{
    // A queued nullopt also cancels, which lets a test cancel one prompt and answer a later one.
    if (integerAnswers.empty()) return std::nullopt;
    auto a = integerAnswers.front();
    integerAnswers.pop_front();
    return a;
}

std::string ScriptedUi::chooseFiles(const FileChooserRequest& request)
{
    choosersShown.push_back(request);
    if (chooserAnswers.empty()) return {};
    std::string a = chooserAnswers.front();
    chooserAnswers.pop_front();
    return a;
}

std::string ScriptedUi::chooseFolder(const std::string&, const std::string&)
{
    // Shares its queue with fileDialog, so a test mixing both kinds must queue the answers in the
    // order the dialogs appear.
    if (fileAnswers.empty()) return {};
    std::string a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

std::string ScriptedUi::fileDialog(bool save, const FileDialogSettings& settings)
{
    // Both lists grow together, cancelled dialogs included, so the same index in each describes
    // the same dialog.
    fileDialogsShown.push_back(settings);
    fileDialogWasSave.push_back(save);
    if (fileAnswers.empty()) return {};
    std::string a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

std::vector<std::string> ScriptedUi::texts() const
{
    std::vector<std::string> t;
    for (const auto& m : messages) t.push_back(m.text);
    return t;
}

bool ScriptedUi::shown(const std::string& text) const
{
    return std::any_of(messages.begin(), messages.end(), [&](const ShownMessage& m) { return m.text == text; });
}

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "tphcq-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so it needs the string's own writable
    // buffer, and path_ can only be taken afterwards.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

EditorFixture::EditorFixture() { startUp(editor, dir.path(), dir.path()); }

// The body runs before any member is destroyed, so the folder, dialogs and view still exist during
// shutdown. The editor is then destroyed first and the folder last.
EditorFixture::~EditorFixture() { shutDown(editor); }

cv::Mat solidPicture(int w, int h, cv::Scalar bgra) { return cv::Mat(h, w, CV_8UC4, bgra); }

std::string writePicture(const std::string& path, const cv::Mat& img)
{
    if (!cv::imwrite(path, img)) throw std::runtime_error("cannot write " + path);
    return path;
}

std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    // A file that cannot be opened yields an empty vector, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name)
{
    // The old value is copied before setenv can replace the text getenv points to. old_ stays
    // empty only if the variable was unset, so a variable set to an empty string is restored as
    // such. Only the pointer to the name is kept, so the name must outlive this object.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (old_) {
        ::setenv(name_, old_->c_str(), 1);
    } else {
        ::unsetenv(name_);
    }
}

void appendBe32(std::vector<std::uint8_t>& bytes, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i) bytes.push_back(std::uint8_t(v >> (8 * i)));
}

void appendPngChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data)
{
    appendBe32(png, std::uint32_t(data.size()));
    // An index rather than a pointer, because the inserts below may move the buffer. The length
    // counts the data alone, while the CRC covers type and data: 13 data bytes give the length 00
    // 00 00 0D and a CRC over 17 bytes.
    const std::size_t at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    appendBe32(png, libdeflate_crc32(0, png.data() + at, 4 + data.size()));
}

void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string handGbk(const std::string& utf8)
{
    // The first match wins, so a word must stand before any shorter word it begins with. With "序列"
    // ahead of "序列时长", the rest "时长" would find no entry and throw.
    static const std::vector<std::pair<std::string, std::string>> words = {
        {"背景色", "\xB1\xB3\xBE\xB0\xC9\xAB"}, {"始现帧", "\xCA\xBC\xCF\xD6\xD6\xA1"},
        {"末现帧", "\xC4\xA9\xCF\xD6\xD6\xA1"}, {"当前帧", "\xB5\xB1\xC7\xB0\xD6\xA1"},
        {"帧信息", "\xD6\xA1\xD0\xC5\xCF\xA2"}, {"原大小", "\xD4\xAD\xB4\xF3\xD0\xA1"},
        {"前景色", "\xC7\xB0\xBE\xB0\xC9\xAB"}, {"画板", "\xBB\xAD\xB0\xE5"},
        {"元素", "\xD4\xAA\xCB\xD8"}, {"名称", "\xC3\xFB\xB3\xC6"}, {"矩形", "\xBE\xD8\xD0\xCE"},
        {"类型", "\xC0\xE0\xD0\xCD"}, {"子类", "\xD7\xD3\xC0\xE0"}, {"帧数", "\xD6\xA1\xCA\xFD"},
        {"位置", "\xCE\xBB\xD6\xC3"}, {"大小", "\xB4\xF3\xD0\xA1"}, {"区域", "\xC7\xF8\xD3\xF2"},
        {"比例", "\xB1\xC8\xC0\xFD"}, {"点集", "\xB5\xE3\xBC\xAF"}, {"粗细", "\xB4\xD6\xCF\xB8"},
        {"半径", "\xB0\xEB\xBE\xB6"}, {"文字", "\xCE\xC4\xD7\xD6"}, {"字体", "\xD7\xD6\xCC\xE5"},
        {"内容", "\xC4\xDA\xC8\xDD"}, {"图像", "\xCD\xBC\xCF\xF1"}, {"参数", "\xB2\xCE\xCA\xFD"},
        {"你好", "\xC4\xE3\xBA\xC3"}, {"宋体", "\xCB\xCE\xCC\xE5"}, {"宽", "\xBF\xED"},
        {"高", "\xB8\xDF"}, {"真", "\xD5\xE6"}, {"假", "\xBC\xD9"}, {"线", "\xCF\xDF"},
        // The keys a draft carries beyond the classic ones.
        {"帧率", "\xD6\xA1\xC2\xCA"}, {"循环播放", "\xD1\xAD\xBB\xB7\xB2\xA5\xB7\xC5"},
        {"显示到最后帧", "\xCF\xD4\xCA\xBE\xB5\xBD\xD7\xEE\xBA\xF3\xD6\xA1"}, {"透明", "\xCD\xB8\xC3\xF7"},
        {"重画方式", "\xD6\xD8\xBB\xAD\xB7\xBD\xCA\xBD"}, {"实心", "\xCA\xB5\xD0\xC4"}, {"角度", "\xBD\xC7\xB6\xC8"},
        {"序列时长", "\xD0\xF2\xC1\xD0\xCA\xB1\xB3\xA4"}, {"序列", "\xD0\xF2\xC1\xD0"},
        {"图片延时", "\xCD\xBC\xC6\xAC\xD1\xD3\xCA\xB1"}, {"缩放", "\xCB\xF5\xB7\xC5"}, {"边界", "\xB1\xDF\xBD\xE7"},
        {"延时", "\xD1\xD3\xCA\xB1"}, {"原点集", "\xD4\xAD\xB5\xE3\xBC\xAF"}, {"拖动", "\xCD\xCF\xB6\xAF"},
        {"图片", "\xCD\xBC\xC6\xAC"},
    };
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        // ASCII bytes are the same in GBK and pass through; every byte of a longer UTF-8 character
        // is 0x80 or above.
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        bool found = false;
        for (const auto& [word, gbk] : words) {
            if (utf8.compare(i, word.size(), word) == 0) {
                out += gbk;
                i += word.size();
                found = true;
                break;
            }
        }
        if (!found) throw std::runtime_error("handGbk: no table entry at " + utf8.substr(i));
    }
    return out;
}

std::vector<std::uint8_t> le32(std::int32_t n)
{
    // Unsigned shifts keep the two's complement bits: -1 becomes FF FF FF FF, and 300 becomes 2C
    // 01 00 00.
    const auto u = static_cast<std::uint32_t>(n);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

std::vector<std::uint8_t> block(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> out = le32(static_cast<std::int32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<std::uint8_t> block(const std::string& bytes)
{
    // Bytes are taken as they are, with no conversion, so text meant as GBK must go through
    // handGbk first.
    return block(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t>& operator+=(std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Element filledRectangle(Point at, Size size, Colour colour, int first, int last)
{
    Element e = newElement();
    e.kind = ElementKind::Rectangle;
    e.subkind = 2;
    e.filled = 1;
    e.firstFrame = first;
    e.lastFrame = last;
    FrameState s = newFrameState();
    s.position = at;
    s.size = size;
    // The second corner is inclusive: a 20 x 15 rectangle at (10, 5) ends at (29, 19).
    s.region = {at, {at.x + size.w - 1, at.y + size.h - 1}};
    s.foreColour = s.backColour = colour;
    // One state for each frame, both ends counted: frames 3..5 get three. last must not be below
    // first.
    e.frames.assign(static_cast<std::size_t>(last - first + 1), s);
    return e;
}

std::optional<DecodedGif> decodeGif(const std::string& path)
{
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return std::nullopt;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        return std::nullopt;
    }
    DecodedGif out;
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    // One canvas serves all images and is never cleared between them; the disposal mode is only
    // recorded, not applied.
    cv::Mat screen(out.height, out.width, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& saved = gif->SavedImages[i];
        // The loop count sits in the block after the NETSCAPE2.0 one, so the loop stops one short
        // to keep k + 1 valid.
        for (int k = 0; k + 1 < saved.ExtensionBlockCount; ++k) {
            const ExtensionBlock& b = saved.ExtensionBlocks[k];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
                const ExtensionBlock& sub = saved.ExtensionBlocks[k + 1];
                // The count is little-endian after a leading byte: 01 05 00 gives 5. A stored 0 is
                // kept as a value, distinct from no count at all.
                if (sub.ByteCount >= 3) out.loopCount = sub.Bytes[1] | (sub.Bytes[2] << 8);
            }
        }
        GifImage image;
        GraphicsControlBlock control{};
        // Without a control block the three fields stay at -1, and as pixel indices are never
        // negative, no pixel then counts as transparent.
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            image.delay = control.DelayTime;
            image.transparent = control.TransparentColor;
            image.disposal = control.DisposalMode;
        }
        const GifImageDesc& d = saved.ImageDesc;
        image.rect = {d.Left, d.Top, d.Width, d.Height};
        // An image's own colour table takes precedence over the shared one.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        std::set<int> used;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = saved.RasterBits[y * d.Width + x];
                if (index == image.transparent || !map || index >= map->ColorCount) continue;
                const GifColorType c = map->Colors[index];
                // Packing the channels into one number counts colours rather than indices: two
                // table entries of the same colour count once.
                used.insert((c.Red << 16) | (c.Green << 8) | c.Blue);
                screen.at<cv::Vec3b>(d.Top + y, d.Left + x) = {c.Blue, c.Green, c.Red};
            }
        image.colours = static_cast<int>(used.size());
        // Copying a cv::Mat shares its pixels, so without the clone later images would change the
        // pictures already stored.
        image.shown = screen.clone();
        out.images.push_back(std::move(image));
    }
    DGifCloseFile(gif, &error);
    return out;
}

}  // namespace tphcq::test
