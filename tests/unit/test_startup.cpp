/*
 * Runs start-up and shut-down of an editor against a temporary folder, with a scripted UI and a
 * recording view in place of real ones. Each test prepares the folder first, then calls startUp
 * and checks the editor state, the files on disk or the image last shown. Settings must be on disk
 * before startUp, because the expected storage mode and frame count come from them.
 */
#include "app/startup.h"
#include "imaging/compositor.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace tphcq {
namespace {

using namespace test;

struct Started {
    // Declared before the editor, which is built from both ui and view; members are destroyed in
    // reverse, so the two outlive it.
    ScriptedUi ui;
    RecordingView view;
    Editor editor{ui, view};
};

TEST(StartUp, FirstStartInAnEmptyFolder)
{
    TempDir home;
    Started s;
    // The first path does not exist, yet start-up must finish without a message and create lstpml
    // under the second.
    startUp(s.editor, "/nonexistent/run", home.path());
    EXPECT_TRUE(folderExists(home.file("lstpml")));
    EXPECT_FALSE(fileExists(home.file("tphcq.ini")));  // reading writes nothing
    EXPECT_EQ(s.editor.editing().storageMode, ImageStorage::Memory);
    EXPECT_EQ(s.editor.frameCount(), 1);
    EXPECT_EQ(s.editor.editing().currentFrame, 1);
    EXPECT_TRUE(s.editor.strip().cellSelected(1));
    EXPECT_EQ(s.editor.document().canvas, (Canvas{680, 480}));
    EXPECT_EQ(s.editor.document().backgroundColour, -1);
    EXPECT_EQ(s.editor.format().penThickness, 1);
    EXPECT_EQ(s.editor.format().brushType, 0);
    EXPECT_FALSE(s.editor.history().canUndo());
    EXPECT_FALSE(s.editor.history().modified());
    ASSERT_EQ(s.editor.canvasImage().size(), cv::Size(680, 480));
    EXPECT_EQ(s.editor.canvasImage().type(), CV_8UC4);
    // The canvas is shown with the checkerboard: white then light grey.
    ASSERT_FALSE(s.view.lastShown.empty());
    EXPECT_EQ(s.view.lastShown.at<cv::Vec4b>(0, 0), cv::Vec4b(255, 255, 255, 255));
    // at() takes row then column, so this is the ninth pixel of the top row, where the second
    // square begins.
    EXPECT_EQ(s.view.lastShown.at<cv::Vec4b>(0, 8), cv::Vec4b(0xCC, 0xCC, 0xCC, 255));
    EXPECT_TRUE(s.ui.messages.empty());
}

TEST(StartUp, ReadsStorageModeAndDefaultFrameCount)
{
    struct Case {
        const char* storage;
        const char* frames;
        ImageStorage mode;
        int frameCount;
    };
    // A count beyond the bound would make start-up append for ever.
    const Case cases[] = {{"2", "5", ImageStorage::Disk, 5},   {"abc", "0", ImageStorage::Memory, 1},
                          {"1", "-4", ImageStorage::Memory, 1}, {"1", "x", ImageStorage::Memory, 1},
                          {"2", "2147483647", ImageStorage::Disk, kMaxFrames}};
    // Unreadable, zero or negative counts give one frame, "abc" gives Memory, and 2147483647 is
    // cut to kMaxFrames.
    for (const Case& c : cases) {
        TempDir home;
        Settings(home.file("tphcq.ini")).write("设置", "存储方式", c.storage);
        Settings(home.file("tphcq.ini")).write("设定", "默认帧数", c.frames);
        Started s;
        startUp(s.editor, home.path(), home.path());
        EXPECT_EQ(s.editor.editing().storageMode, c.mode) << c.storage;
        EXPECT_EQ(s.editor.frameCount(), c.frameCount) << c.frames;
        EXPECT_EQ(s.editor.editing().currentFrame, 1);
    }
}

TEST(StartUp, ExitEmptiesTheTemporaryFolderOnly)
{
    TempDir home;
    // Also creates lstpml itself, so startUp meets a folder that already has files in it.
    makeFolders(home.file("lstpml/sub"));
    writeText(home.file("lstpml/lx1.jpg"), "left by a crashed run");
    writeText(home.file("lstpml/sub/keep.jpg"), "sub-folders stay");
    Started s;
    startUp(s.editor, home.path(), home.path());
    EXPECT_TRUE(fileExists(home.file("lstpml/lx1.jpg")));  // an existing folder is left as it is
    writeText(home.file("lstpml/tp1.png"), "made during the run");
    shutDown(s.editor);
    EXPECT_FALSE(fileExists(home.file("lstpml/lx1.jpg")));
    EXPECT_FALSE(fileExists(home.file("lstpml/tp1.png")));
    EXPECT_TRUE(fileExists(home.file("lstpml/sub/keep.jpg")));
}

}  // namespace
}  // namespace tphcq
