// The window "打开视频" on a real editor: its controls, a path typed and
// "确定" pressed with the mouse, the count of loaded frames, the frame-rate
// box following the video, "浏览" with its folder kept, and "取消" while
// frames load.
#include "widget_support.h"

#include "import/widgets/open_video_window.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/file_operations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace tphcq::test {
namespace {

// Writes a test pattern video with exactly the given number of frames; the source itself has no
// end, so -frames:v sets the length. The size is written as "64x48", and both sides must be even
// for yuv420p. A failed run is recorded with EXPECT, because ASSERT cannot be used in a function
// that returns a value, and the path is returned either way.
std::string makeVideo(const std::string& path, int frames, int fps, const std::string& size)
{
    const ProcessOutcome outcome =
        runProcess(findProgram("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc=size=" + size + ":rate=" + std::to_string(fps), "-frames:v",
                                           std::to_string(frames), "-c:v", "libx264", "-pix_fmt", "yuv420p", path},
                   120000);
    EXPECT_TRUE(outcome.succeeded()) << outcome.output;
    return path;
}

// Opens the window beside a started editor and types paths into it. The tests hold the window in a
// local pointer, so it is destroyed at the end of the test body, before the fixture and the main
// window it was given.
class OpenVideoWindowTest : public WindowTest {
protected:
    std::unique_ptr<OpenVideoWindow> open()
    {
        start();
        auto w = std::make_unique<OpenVideoWindow>(editor(), window.get());
        // show() returns at once, unlike exec(), so the test can go on working the window; waiting
        // for exposure comes before any simulated click.
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    // Sends the path one character at a time, then compares the whole text of the box, so the box
    // must be empty beforehand.
    void typePath(OpenVideoWindow& w, const std::string& path)
    {
        QTest::mouseClick(w.pathBox(), Qt::LeftButton);
        // Latin keys are typed; Chinese comes from the input method, as it
        // does for a user.
        for (const QChar c : QString::fromStdString(path)) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(w.pathBox(), QString(c));
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(w.pathBox(), &commit);
            }
        }
        EXPECT_EQ(w.pathBox()->text().toStdString(), path);
    }
    static std::string labelText(const OpenVideoWindow& w) { return w.statusLabel()->text().toStdString(); }
};

TEST_F(OpenVideoWindowTest, ControlsAsDesigned)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle().toStdString(), "打开视频");
    EXPECT_TRUE(w->isModal());
    EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("编辑框_文件名")), w->pathBox());
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("标签2")), w->statusLabel());
    // The caption is looked up by its text among all child labels, whatever their order.
    QStringList labels;
    for (QLabel* l : w->findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("视频路径：")));
    auto* group = w->scaleButton(VideoScaleMode::Keep)->parentWidget();
    // ASSERT, because the next line dereferences the same cast.
    ASSERT_NE(qobject_cast<QGroupBox*>(group), nullptr);
    EXPECT_EQ(qobject_cast<QGroupBox*>(group)->title().toStdString(), "缩放方式");
    EXPECT_EQ(w->scaleButton(VideoScaleMode::Keep)->text().toStdString(), "不缩放");
    EXPECT_EQ(w->scaleButton(VideoScaleMode::FitCanvas)->text().toStdString(), "适应画板");
    EXPECT_EQ(w->scaleButton(VideoScaleMode::FitVideo)->text().toStdString(), "适应视频");
    EXPECT_TRUE(w->scaleButton(VideoScaleMode::Keep)->isChecked());
    EXPECT_EQ(w->adjustFramesBox()->text().toStdString(), "调整帧数");
    EXPECT_EQ(w->clearExistingBox()->text().toStdString(), "清理原有");
    EXPECT_EQ(w->browseButton()->text().toStdString(), "浏览");
    EXPECT_EQ(w->okButton()->text().toStdString(), "确定");
    EXPECT_EQ(w->cancelButton()->text().toStdString(), "取消");
}

TEST_F(OpenVideoWindowTest, ATypedPathIsImportedAndTheRateBoxFollows)
{
    auto w = open();
    // The name mixes Chinese, a space and Latin letters, so both branches of typePath are used.
    const std::string video = makeVideo(dir.file("片段 一.mp4"), 10, 25, "64x48");
    editor().setCurrentFrame(1);
    typePath(*w, video);
    QTest::mouseClick(w->scaleButton(VideoScaleMode::FitVideo), Qt::LeftButton);
    ASSERT_TRUE(w->scaleButton(VideoScaleMode::FitVideo)->isChecked());
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    // The loading has started; its end is picked up by the window's poll.
    EXPECT_EQ(w->okButton()->text().toStdString(), "处理中……");
    EXPECT_FALSE(w->okButton()->isEnabled());
    EXPECT_TRUE(w->importing());

    ASSERT_TRUE(waitFor([&] { return !w->isVisible(); }, 30000)) << "the window closes when done";
    // The closed window is only hidden, as the local pointer still owns it, so its label can be
    // read.
    EXPECT_EQ(labelText(*w), "已加载帧数：10/10");
    const Document& doc = editor().document();
    EXPECT_EQ(doc.elementCount(), 10);
    // Ten elements over ten frames: one element for each video frame.
    EXPECT_EQ(doc.frameCount(), 10);
    EXPECT_EQ(doc.canvas, (Canvas{64, 48}));
    // 1000 ms / 25 frames per second = 40 ms, which a double holds exactly.
    EXPECT_EQ(doc.frameDurationMs, 40.0);
    EXPECT_EQ(window->propertyWindow()->frameRateBox()->currentText().toStdString(), "25");
    EXPECT_EQ(editor().history().undoLabel(), "打开视频");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(OpenVideoWindowTest, BrowseStartsInTheVideoFolderAndKeepsTheChosenOne)
{
    auto w = open();
    // Only the folder is created; clip.mp4 is never written, as browsing just puts the chosen path
    // in the box.
    makeFolders(dir.file("videos"));
    const std::string chosen = dir.file("videos") + "/clip.mp4";
    // A single answer is queued, so the second click on the button finds none left, which stands
    // for a cancelled dialog.
    ui.fileAnswers.push_back(chosen);
    QTest::mouseClick(w->browseButton(), Qt::LeftButton);
    EXPECT_EQ(w->pathBox()->text().toStdString(), chosen);
    ASSERT_FALSE(ui.fileDialogsShown.empty());
    EXPECT_EQ(ui.fileDialogsShown.back().filter, "视频文件(avi;mp4)|*.avi;*.mp4|avi文件|*.avi|mp4文件|*.mp4");
    // Nothing has been remembered yet, so the first dialog opens in the user's start folder for
    // videos.
    EXPECT_EQ(ui.fileDialogsShown.back().folder, userStartFolder(UserFileKind::Videos));
    EXPECT_FALSE(ui.fileDialogWasSave.back());
    // The setting keeps the folder without the file name, and the second dialog below starts from
    // it.
    EXPECT_EQ(editor().settings().read("记录", "视频目录", ""), dir.file("videos"));

    // Cancelled: the box keeps its path; the next dialog opens where the
    // last one chose.
    QTest::mouseClick(w->browseButton(), Qt::LeftButton);
    EXPECT_EQ(w->pathBox()->text().toStdString(), chosen);
    EXPECT_EQ(ui.fileDialogsShown.back().folder, dir.file("videos"));
}

TEST_F(OpenVideoWindowTest, AMissingFileIsSaidAndTheWindowStays)
{
    auto w = open();
    typePath(*w, dir.file("nothing.mp4"));
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    // Comparing the whole list also proves that the message came only once.
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"指定文件名错误"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->okButton()->isEnabled());
    EXPECT_EQ(w->okButton()->text().toStdString(), "确定");
    // A refused path leaves no undo step behind.
    EXPECT_FALSE(editor().history().canUndo());
}

TEST_F(OpenVideoWindowTest, CancelWhileLoadingKeepsTheFramesLoaded)
{
    auto w = open();
    // 300 frames of 640x480 give the loading enough work to be still running when the cancel
    // button is pressed.
    const std::string video = makeVideo(dir.file("long.mp4"), 300, 25, "640x480");
    typePath(*w, video);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    ASSERT_TRUE(w->importing());
    // The window keeps painting its count while frames load.
    ASSERT_TRUE(waitFor([&] {
        const std::string t = labelText(*w);
        // Waits until the count has left 0, so that at least one frame is in the document before
        // cancelling; an empty label does not count as progress.
        return t != "已加载帧数：0/300" && !t.empty();
    }, 30000));
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    // Checked without waiting: by the time the click returns, the window is hidden and the import
    // has ended.
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->importing());
    const int n = editor().document().elementCount();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 300);
    // The count shown must agree with the document, so frames loaded up to the cancel are neither
    // lost nor left uncounted.
    EXPECT_EQ(labelText(*w), "已加载帧数：" + std::to_string(n) + "/300");
    EXPECT_EQ(editor().history().undoLabel(), "打开视频");
    ASSERT_TRUE(editor().undo());
    EXPECT_EQ(editor().document().elementCount(), 0) << "the loaded frames were one step";
}

}  // namespace
}  // namespace tphcq::test
