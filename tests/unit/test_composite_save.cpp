/*
 * Checks saving the composed picture of the current frame, from the file dialog down to the bytes
 * on disk. SaveFixture prepares a document with one selected square and a hook that counts outline
 * drawings. A test queues a path as the dialog's answer, runs saveComposite, then decodes the
 * written file and compares pixels, messages and the hook's counter. The path has to be queued
 * before the save, because a dialog without an answer counts as cancelled. One test calls
 * saveCompositeFile directly and so goes round the dialog.
 */
#include "imaging/composite_save.h"

#include "drafts/draft_commands.h"
#include "drafts/draft_document.h"
#include "export/composite_commands.h"
#include "import/picture_commands.h"
#include "editing/editing_commands.h"

#include "imaging/compositor.h"
#include "imaging/image_library.h"
#include "imaging/picture.h"
#include "platform/files.h"
#include "test_support.h"
#include "platform/file_operations.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

namespace tphcq {
namespace {

using test::EditorFixture;

// A 40 x 30 canvas with no background colour and a red filled square at
// (10, 10), selected, with an outline hook that paints the corner yellow.
struct SaveFixture : EditorFixture {
    int outlineCalls = 0;
    SaveFixture()
    {
        resizeCanvas(editor, 40, 30);
        Element e = newElement();
        e.kind = ElementKind::Rectangle;
        e.firstFrame = e.lastFrame = 1;
        e.filled = 1;
        e.frames.front().position = {10, 10};
        e.frames.front().size = {12, 12};
        e.frames.front().foreColour = 0x0000FF;
        editor.change("测试", [&](Document& d) {
            d.appendElement(e);
            // A second frame is needed by the frame test, which moves the square there; the square
            // itself starts out in frame 1 alone.
            d.appendFrame();
        });
        // Element 1 has to exist before it can be selected. With it selected, an editing view
        // would have an outline to draw, so a count of zero after a save means something.
        editor.select(1);
        editor.setSelectionDecorator([this](cv::Mat& img, const Document&, int, int) {
            ++outlineCalls;
            img(cv::Rect(0, 0, 5, 5)).setTo(cv::Scalar(0, 255, 255, 255));
        });
    }

    cv::Mat saveVia(const std::string& name)
    {
        const std::string path = dir.file(name);
        ui.fileAnswers.push_back(path);
        saveComposite(editor);
        const auto bytes = test::fileBytes(path);
        return decodeImage(bytes);
    }
};

TEST(CompositeSave, PngKeepsTransparencyAndShowsSuccess)
{
    SaveFixture f;
    const cv::Mat img = f.saveVia("out.png");
    ASSERT_EQ(img.type(), CV_8UC4);
    ASSERT_EQ(img.size(), cv::Size(40, 30));
    // This pixel lies both in the hook's 5 x 5 corner and in the first checkerboard square, so
    // four zero channels rule out both at once.
    EXPECT_EQ(img.at<cv::Vec4b>(2, 2), cv::Vec4b(0, 0, 0, 0)) << "no checkerboard, no outline";
    EXPECT_EQ(img.at<cv::Vec4b>(15, 15), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(f.outlineCalls, 0);
    ASSERT_EQ(f.ui.messages.size(), 1u);
    EXPECT_EQ(f.ui.messages[0].text, "保存完毕！");
    EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Information);

    ASSERT_EQ(f.ui.fileDialogsShown.size(), 1u);
    EXPECT_TRUE(f.ui.fileDialogWasSave.back());
    EXPECT_EQ(f.ui.fileDialogsShown.back().filter, kPictureFilter);
    EXPECT_EQ(f.ui.fileDialogsShown.back().defaultExtension, "png") << "left as the shared dialog had it";
    EXPECT_EQ(f.ui.fileDialogsShown.back().folder, userStartFolder(UserFileKind::Pictures))
        << "first use of the shared dialog: the user's pictures";
}

TEST(CompositeSave, FormatFollowsTheExtensionInAnyCase)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> magic;
        int channels;
    };
    const Case cases[] = {
        {"upper.PNG", {0x89, 'P', 'N', 'G'}, 4},
        {"photo.jpg", {0xFF, 0xD8, 0xFF}, 3},
        {"photo.JPG", {0xFF, 0xD8, 0xFF}, 3},
        {"bitmap.bmp", {'B', 'M'}, 4},
    };
    for (const Case& c : cases) {
        SaveFixture f;
        ASSERT_TRUE(saveCompositeFile(f.editor, f.dir.file(c.name))) << c.name;
        const auto bytes = test::fileBytes(f.dir.file(c.name));
        // Must stay an ASSERT: std::equal below reads as many bytes as the signature has and would
        // run past the end of a shorter file.
        ASSERT_GE(bytes.size(), c.magic.size());
        EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), bytes.begin())) << c.name;
        EXPECT_EQ(decodeImage(bytes).channels(), c.channels) << c.name;
    }
}

TEST(CompositeSave, JpgMakesTransparentPixelsBlackAndBmpKeepsAlpha)
{
    SaveFixture f;
    const cv::Mat jpg = f.saveVia("out.jpg");
    ASSERT_EQ(jpg.type(), CV_8UC3);
    const cv::Vec3b corner = jpg.at<cv::Vec3b>(2, 2);
    const cv::Vec3b inside = jpg.at<cv::Vec3b>(16, 16);
    // JPEG is lossy, so this test allows small deviations where the PNG test compares exactly. The
    // three channels together may reach 6.
    EXPECT_LE(corner[0] + corner[1] + corner[2], 6) << "black, within JPEG's rounding";
    EXPECT_LE(inside[0] + inside[1], 8);
    EXPECT_GE(inside[2], 247);

    const cv::Mat bmp = f.saveVia("out.bmp");
    ASSERT_EQ(bmp.type(), CV_8UC4);
    EXPECT_EQ(bmp.at<cv::Vec4b>(2, 2), cv::Vec4b(0, 0, 0, 0));
    EXPECT_EQ(bmp.at<cv::Vec4b>(15, 15), cv::Vec4b(0, 0, 255, 255));
    EXPECT_EQ(f.outlineCalls, 0);
    EXPECT_EQ(f.ui.texts(), (std::vector<std::string>{"保存完毕！", "保存完毕！"}));
}

TEST(CompositeSave, FailuresAreReportedAndNeverCalledDone)
{
    SaveFixture f;
    test::writeText(f.dir.file("plain.txt"), "x");
    const std::string paths[] = {
        f.dir.file("out.jpeg"),              // not a format it writes
        f.dir.file("noextension"),           // no extension at all
        f.dir.file("plain.txt/inside.png"),  // the folder is a file: no write can succeed
        f.dir.file("missing/out.png"),       // no such folder
    };
    for (const std::string& path : paths) {
        // Cleared for each path, so that the count of one below belongs to this save and not to an
        // earlier one.
        f.ui.messages.clear();
        f.ui.fileAnswers.push_back(path);
        saveComposite(f.editor);
        ASSERT_EQ(f.ui.messages.size(), 1u) << path;
        EXPECT_EQ(f.ui.messages[0].text, "保存失败：" + path);
        EXPECT_EQ(f.ui.messages[0].icon, MessageIcon::Error);
        // A failed save must not leave a file behind under the chosen name either.
        EXPECT_FALSE(fileExists(path)) << path;
    }
}

TEST(CompositeSave, CancelSavesNothingAndSaysNothing)
{
    SaveFixture f;
    saveComposite(f.editor);
    EXPECT_EQ(f.ui.fileDialogsShown.size(), 1u);
    EXPECT_TRUE(f.ui.messages.empty());
    EXPECT_EQ(f.outlineCalls, 0);
}

TEST(CompositeSave, UsesTheCurrentFrame)
{
    SaveFixture f;
    f.editor.change("测试", [](Document& d) {
        // The element keeps its single state; only the range of frames in which it shows moves
        // from 1 to 2.
        d.editElement(1).firstFrame = 2;
        d.editElement(1).lastFrame = 2;
    });
    // Clears the selection, since element 1 now starts after the current frame and a selected
    // element in that position is reported as an error when the view is refreshed.
    f.editor.select(0);
    cv::Mat img = f.saveVia("frame1.png");
    // Alpha 0 inside the square's area shows that frame 1 was saved without the element.
    EXPECT_EQ(img.at<cv::Vec4b>(15, 15)[3], 0);
    f.editor.setCurrentFrame(2);
    img = f.saveVia("frame2.png");
    EXPECT_EQ(img.at<cv::Vec4b>(15, 15), cv::Vec4b(0, 0, 255, 255));
}

}  // namespace
}  // namespace tphcq
