// Files that are no files, files too large for what they claim to be, and
// archive names in the code page of the machine that made them: every
// reader a user can point at a path refuses the first two with a reason
// and without waiting, and the update's unpacker names files as their
// maker meant.
#include "drafts/draft_commands.h"
#include "import/picture_commands.h"
#include "editor/settings.h"
#include "export/player.h"
#include "export/player_package.h"
#include "imaging/image_library.h"
#include "import/local_folder.h"
#include "import/local_folder_commands.h"
#include "import/new_element.h"
#include "import/new_element_commands.h"
#include "platform/files.h"
#include "platform/zip.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <zip.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

using namespace tphcq;
using namespace tphcq::test;
namespace fs = std::filesystem;

namespace {

// A folder holding one of each kind of path that is no regular file, and
// sparse files just beyond the limits.
struct SpecialFiles {
    TempDir dir;
    std::vector<std::string> fifos;
    std::string socket;
    int socketFd = -1;

    SpecialFiles()
    {
        for (const char* name : {"pipe.hccg", "pipe.png", "pipe.ini"}) {
            fifos.push_back(dir.file(name));
            EXPECT_EQ(::mkfifo(fifos.back().c_str(), 0600), 0);
        }
        socket = dir.file("socket.png");
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~SpecialFiles()
    {
        if (socketFd >= 0) ::close(socketFd);
    }

    std::string sparse(const std::string& name, std::uint64_t size) const
    {
        const std::string path = dir.file(name);
        writeBytes(path, {});
        fs::resize_file(path, size);
        return path;
    }

    // Runs work on a thread of its own and says whether it ended before a
    // deadline; if it did not, a reader stuck on a FIFO is let go (a writer
    // appears and leaves), so the test fails instead of hanging.
    bool endsInTime(const std::function<void()>& work) const
    {
        auto done = std::async(std::launch::async, work);
        // A deadline against a hang, not a measurement.
        if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return true;
        while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
            for (const std::string& fifo : fifos) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        return false;
    }
};

struct SpecialCase {
    std::string path;
    const char* says;
};

}  // namespace

TEST(FileReading, PathsThatAreNoRegularFileAreRefusedWithTheirKind)
{
    SpecialFiles s;
    const std::vector<SpecialCase> cases = {
        {"/dev/zero", "不是普通文件（是设备）"},
        {"/dev/null", "不是普通文件（是设备）"},
        {s.fifos[0], "不是普通文件（是管道）"},
        {s.socket, "不是普通文件（是套接字）"},
        {s.dir.path(), "不是普通文件（是文件夹）"},
        {s.dir.file("missing.hccg"), "无法读取文件"},
    };
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(s.endsInTime([&] {
            const FileRead read = readFileUpTo(c.path, kMaxDraftFileBytes);
            EXPECT_FALSE(read.bytes.has_value());
            EXPECT_EQ(read.error, c.says);
            EXPECT_EQ(regularFileProblem(c.path, kMaxDraftFileBytes), c.says);
            EXPECT_FALSE(readFileBytes(c.path).has_value());
        }));
    }
}

TEST(FileReading, FileLargerThanItsKindIsRefusedBeforeReading)
{
    SpecialFiles s;
    // Sparse: the size is there, the bytes are not, so reading it whole
    // would cost the time and memory this refuses to spend.
    const std::string huge = s.sparse("huge.hccg", kMaxDraftFileBytes + 1);
    const FileRead read = readFileUpTo(huge, kMaxDraftFileBytes);
    EXPECT_FALSE(read.bytes.has_value());
    EXPECT_EQ(read.error, "文件太大（" + std::to_string(kMaxDraftFileBytes + 1) + " 字节，最多 " +
                              std::to_string(kMaxDraftFileBytes) + " 字节）");
    EXPECT_EQ(regularFileProblem(huge, kMaxDraftFileBytes), read.error);

    const std::string ten = s.dir.file("ten.bin");
    writeText(ten, "0123456789");
    struct Case {
        std::uint64_t limit;
        bool read;
    };
    for (const Case c : {Case{10, true}, Case{9, false}, Case{kMaxSettingsFileBytes, true}}) {
        const FileRead r = readFileUpTo(ten, c.limit);
        EXPECT_EQ(r.bytes.has_value(), c.read) << c.limit;
        EXPECT_EQ(regularFileProblem(ten, c.limit).empty(), c.read) << c.limit;
        if (c.read) {
            EXPECT_EQ(std::string(r.bytes->begin(), r.bytes->end()), "0123456789");
        }
    }
}

TEST(FileReading, EditorRefusesSpecialAndOversizeFilesWithAMessageAndKeepsItsDocument)
{
    SpecialFiles s;
    const std::string draftFifo = s.fifos[0], pictureFifo = s.fifos[1], settingsFifo = s.fifos[2];
    const std::string hugeDraft = s.sparse("huge.hccg", kMaxDraftFileBytes + 1);
    const std::string hugePicture = s.sparse("huge.png", kMaxPictureFileBytes + 1);

    EditorFixture f;
    const std::string picture = writePicture(f.dir.file("p.png"), solidPicture(6, 4, {0, 0, 255, 255}));
    ASSERT_TRUE(addPictureFile(f.editor, picture));
    const Document before = f.editor.document();
    const auto unchanged = [&] {
        EXPECT_EQ(f.editor.document().elementCount(), before.elementCount());
        EXPECT_EQ(f.editor.document().canvas, before.canvas);
        EXPECT_EQ(f.editor.document().background.present, before.background.present);
    };

    // "打开草稿": the message names the file, the reason is the detail.
    for (const SpecialCase& c : std::vector<SpecialCase>{{draftFifo, "是管道"},
                                                        {"/dev/zero", "是设备"},
                                                        {hugeDraft, "文件太大"},
                                                        {s.dir.path(), "是文件夹"}}) {
        SCOPED_TRACE(c.path);
        f.ui.messages.clear();
        ASSERT_TRUE(s.endsInTime([&] {
            const Result opened = openDraftFile(f.editor, c.path);
            EXPECT_FALSE(opened);
            EXPECT_NE(opened.detail().find(c.says), std::string::npos) << opened.detail();
        }));
        ASSERT_EQ(f.ui.texts().size(), 1u);
        EXPECT_EQ(f.ui.texts().front().rfind("打开草稿失败：" + c.path + "\n", 0), 0u) << f.ui.texts().front();
        EXPECT_NE(f.ui.texts().front().find(c.says), std::string::npos) << f.ui.texts().front();
        unchanged();
    }

    for (const std::string& path : {pictureFifo, s.socket, std::string("/dev/zero"), hugePicture}) {
        SCOPED_TRACE(path);
        f.ui.messages.clear();
        ASSERT_TRUE(s.endsInTime([&] {
            // "添加图片" and "打开背景".
            EXPECT_FALSE(addPictureFile(f.editor, path));
            f.ui.fileAnswers.push_back(path);
            openBackground(f.editor);
            EXPECT_TRUE(readImage(path).empty());
            // "添加多张图片": the file is named among those refused.
            PictureList list;
            f.ui.chooserAnswers.push_back(path);
            EXPECT_EQ(addPicturesToList(f.editor, list, "100"), 0);
            EXPECT_TRUE(list.empty());
        }));
        ASSERT_EQ(f.ui.messages.size(), 2u);
        // The reason comes from the file, which is no picture to read.
        EXPECT_EQ(f.ui.messages[0].text.rfind("打开图像失败\n" + fs::path(path).filename().string() + "：", 0), 0u)
            << f.ui.messages[0].text;
        EXPECT_NE(f.ui.messages[1].text.find(fs::path(path).filename().string()), std::string::npos);
        unchanged();
    }

    // The "文件" tab: a FIFO named like a picture in the listed folder.
    LocalFolderState state;
    showLocalFolder(state, s.dir.path());
    f.ui.messages.clear();
    ASSERT_TRUE(s.endsInTime([&] {
        EXPECT_EQ(openLocalEntry(f.editor, state, "pipe.png", [](const std::string&) { return true; }),
                  LocalOpenResult::PictureNotAdded);
    }));
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"打开图像失败\npipe.png：不是普通文件（是管道）"});
    unchanged();

    // A settings file that is a FIFO reads as an empty one.
    ASSERT_TRUE(s.endsInTime([&] { EXPECT_EQ(Settings(settingsFifo).read("设置", "撤销步数", "100"), "100"); }));
}

namespace {

struct RawZipEntry {
    std::string name;  // the stored bytes
    bool utf8Flag;
    std::string data;
};

void writeRawZip(const std::string& path, const std::vector<RawZipEntry>& entries)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const RawZipEntry& e : entries) {
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        // CP437 stores the bytes as they are, without the UTF-8 flag.
        const zip_int64_t index =
            zip_file_add(z, e.name.c_str(), src, e.utf8Flag ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_CP437);
        ASSERT_GE(index, 0) << e.name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

TEST(ZipNames, UnflaggedNamesAreGbkAndFlaggedOnesUtf8)
{
    struct Case {
        RawZipEntry entry;
        std::string unpackedAs;
    };
    const std::vector<Case> cases = {
        // 更新说明.txt in GBK, as a Chinese Windows zips it.
        {{"\xB8\xFC\xD0\xC2\xCB\xB5\xC3\xF7.txt", false, "notes"}, "更新说明.txt"},
        {{"说明/中文.txt", true, "utf-8"}, "说明/中文.txt"},
        // 誠 is D5 5C: its second byte is a backslash, which must not split
        // the name.
        {{"\xD5\x5C.txt", false, "sincere"}, "誠.txt"},
        {{"plain.txt", false, "ascii"}, "plain.txt"},
    };
    TempDir dir;
    std::vector<RawZipEntry> entries;
    for (const Case& c : cases) entries.push_back(c.entry);
    writeRawZip(dir.file("update.zip"), entries);
    const ZipOutcome out = extractZip(dir.file("update.zip"), dir.file("out"));
    ASSERT_TRUE(out.ok) << out.error;
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir.file("out")))
        if (e.is_regular_file()) found.push_back(fs::relative(e.path(), dir.file("out")).string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.unpackedAs);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    for (const Case& c : cases) {
        const auto bytes = fileBytes(dir.file("out/" + c.unpackedAs));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.entry.data) << c.unpackedAs;
    }
}

TEST(ZipNames, UnflaggedUtf8ThatIsNoGbkStaysUtf8)
{
    // libzip writes no such name, but some tools do. 中.txt in UTF-8 is no
    // GBK (its third byte starts no GBK character).
    EXPECT_EQ(zipEntryNameText("\xE4\xB8\xAD.txt", false), "中.txt");
    EXPECT_EQ(zipEntryNameText("\xB8\xFC\xD0\xC2.txt", false), "更新.txt");
    // Neither GBK nor UTF-8: the bad bytes are marked, the rest kept.
    EXPECT_EQ(zipEntryNameText("\xFF.txt", false), "\xEF\xBF\xBD.txt");
}

TEST(ZipNames, DecodedNamesAreCheckedAsTheyWillBeWritten)
{
    const std::vector<RawZipEntry> refused = {
        // ..\更新.txt in GBK.
        {"..\\\xB8\xFC\xD0\xC2.txt", false, "up"},
        // \更新.txt: absolute once decoded.
        {"\\\xB8\xFC\xD0\xC2.txt", false, "root"},
        {"../说明.txt", true, "up"},
    };
    for (const RawZipEntry& bad : refused) {
        TempDir dir;
        writeRawZip(dir.file("a.zip"), {{"ok.txt", false, "fine"}, bad});
        const ZipOutcome out = extractZip(dir.file("a.zip"), dir.file("out"));
        EXPECT_FALSE(out.ok) << bad.name;
        EXPECT_FALSE(fs::exists(dir.file("out"))) << bad.name;
    }
}

namespace {

std::vector<std::uint8_t> flatJpeg(int width, int height, cv::Scalar bgr)
{
    std::vector<std::uint8_t> jpeg;
    EXPECT_TRUE(cv::imencode(".jpg", cv::Mat(height, width, CV_8UC3, bgr), jpeg));
    return jpeg;
}

}  // namespace

TEST(PlayerFrames, FramesLargerThanTheCanvasAreRefusedWithoutDecoding)
{
    // The bomb: a canvas of one pixel and frames of 4096 x 4096, a few
    // hundred kilobytes of JPEG that would decode to 64 MiB each.
    PlayerPackage bomb;
    bomb.width = 1;
    bomb.height = 1;
    bomb.frameDurationMs = 40;
    const std::vector<std::uint8_t> large = flatJpeg(4096, 4096, {0, 0, 255});
    bomb.frames = {large, flatJpeg(1, 1, {255, 0, 0}), large, large, flatJpeg(4096, 1, {0, 255, 0})};
    // One refused frame would be 4096 * 4096 * 4 bytes: any decoded one
    // shows in the budget's count.
    PlayerFrames frames(bomb);
    for (int loop = 0; loop < 2; ++loop) {
        for (int n = 1; n <= 5; ++n) {
            const QImage image = frames.frame(n);
            const bool small = n == 2;
            EXPECT_EQ(frames.refused(n), !small) << n;
            EXPECT_EQ(image.isNull(), !small) << n;
            if (small) {
                EXPECT_EQ(image.size(), QSize(1, 1));
            }
        }
    }
    EXPECT_EQ(frames.cachedBytes(), 4u);
    EXPECT_LE(frames.cachedBytes(), kPlayerFramesBudgetBytes);
}

TEST(PlayerFrames, KeptFramesAreCountedInDecodedBytesWithinTheBudget)
{
    PlayerPackage p;
    p.width = 64;
    p.height = 48;
    p.frameDurationMs = 40;
    for (int i = 0; i < 10; ++i) p.frames.push_back(flatJpeg(64, 48, cv::Scalar(i * 25, 0, 255 - i * 25)));
    // A frame smaller than the canvas is shown stretched, decoded at its own
    // size.
    p.frames.push_back(flatJpeg(32, 24, {0, 255, 0}));
    const std::uint64_t frameBytes = 64 * 48 * 4;
    PlayerFrames frames(p, frameBytes * 3 + frameBytes / 2);
    for (int loop = 0; loop < 2; ++loop) {
        for (int n = 1; n <= 11; ++n) {
            const QImage image = frames.frame(n);
            ASSERT_FALSE(image.isNull()) << n;
            EXPECT_EQ(image.size(), n == 11 ? QSize(32, 24) : QSize(64, 48)) << n;
            const QColor c = image.pixelColor(3, 3);
            if (n <= 10) {
                EXPECT_NEAR(c.blue(), (n - 1) * 25, 6) << n;
            }
            EXPECT_LE(frames.cachedBytes(), frames.budgetBytes());
        }
    }
    // The first three frames fill it; the small one still fits beside them.
    EXPECT_EQ(frames.cachedBytes(), frameBytes * 3 + 32 * 24 * 4);
}
