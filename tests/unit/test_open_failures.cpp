// What a user is told when a picture does not open: the file's name and the
// reason on the line below, for the ways a picture file goes wrong.
#include "import/picture_commands.h"
#include "imaging/picture_problem.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace tphcq {
namespace {

using test::EditorFixture;

// A valid PNG whose header declares another size (the data is left as it
// is: the size is refused before any of it is read).
std::vector<std::uint8_t> pngDeclaring(const std::string& folder, int width, int height)
{
    std::vector<std::uint8_t> png =
        test::fileBytes(test::writePicture(folder + "/small.png", test::solidPicture(4, 4, {1, 2, 3, 255})));
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(16, static_cast<std::uint32_t>(width));
    put(20, static_cast<std::uint32_t>(height));
    return png;
}

TEST(OpenPictureFailures, TheMessageNamesTheFileAndWhy)
{
    EditorFixture f;
    const std::vector<std::uint8_t> whole =
        test::fileBytes(test::writePicture(f.dir.file("whole.png"), test::solidPicture(64, 48, {9, 99, 199, 255})));
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"cut.png", std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)),
         "图片不完整或已损坏"},
        {"notes.png", {'h', 'e', 'l', 'l', 'o', '\n'}, "不是能打开的图片（只能打开 PNG、JPEG 和 BMP）"},
        {"huge.png", pngDeclaring(f.dir.path(), 20000, 20000),
         "图片太大：20000 x 20000，最多 8192 x 8192 像素，每边不超过 16384"},
        {"empty.png", {}, "文件是空的"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = f.dir.file(c.name);
        test::writeBytes(path, c.bytes);
        const std::string expected = "打开图像失败\n" + c.name + "：" + c.reason;
        // "打开背景" and "添加图片" say the same and change nothing.
        f.ui.messages.clear();
        f.ui.fileAnswers.push_back(path);
        openBackground(f.editor);
        EXPECT_EQ(f.ui.texts(), std::vector<std::string>{expected});
        std::string why;
        EXPECT_FALSE(addPictureFile(f.editor, path, &why));
        EXPECT_EQ(openPictureFailedText(path, why), expected);
        EXPECT_FALSE(f.editor.history().canUndo());
    }
    // A file that cannot be read says so.
    f.ui.messages.clear();
    f.ui.fileAnswers.push_back(f.dir.file("gone.png"));
    openBackground(f.editor);
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"打开图像失败\ngone.png：无法读取文件"});
}

}  // namespace
}  // namespace tphcq
