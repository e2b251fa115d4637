// The timeline strip under the mouse, the animation menu, playback from the
// toolbar and onion skin, on the real main window.
#include "widget_support.h"

#include "animation/frame_list.h"
#include "animation/widgets/timeline_area.h"
#include "editing/widgets/canvas_widget.h"

#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace tphcq::test {
namespace {

class TimelineTest : public WindowTest {
protected:
    StripSurface* strip() { return window->timeline()->strip(); }
    static QPoint cell(int n) { return QPoint((n - 1) * 9 + 5, 10); }
    QRgb stripPixel(int n) { return strip()->backBuffer().pixel(cell(n)) & 0xFFFFFF; }
    // A filled square on frames first..last at (x, 10), one colour.
    void addSquare(int first, int last, int x, Colour colour)
    {
        const Element e = filledRectangle({x, 10}, {20, 20}, colour, first, last);
        editor().change("方块", [&](Document& d) { d.appendElement(e); });
    }
    QRgb canvasPixel(int x, int y)
    {
        QApplication::processEvents();
        return window->canvas()->image().pixel(x, y) & 0xFFFFFF;
    }
};

TEST_F(TimelineTest, PressDragAndReleaseSelectFramesWithTheStatusTexts)
{
    presetSetting("设定", "默认帧数", "10");
    MainWindow& w = start();
    QTest::mousePress(strip(), Qt::LeftButton, {}, cell(3));
    EXPECT_EQ(editor().editing().currentFrame, 3);
    EXPECT_EQ(w.statusText(0).toStdString(), "当前帧：3");
    EXPECT_EQ(stripPixel(3), 0u);
    EXPECT_EQ(stripPixel(1), 0xECECECu);
    for (int x = cell(3).x() + 1; x <= cell(6).x(); ++x) QTest::mouseMove(strip(), QPoint(x, 10));
    // Part 0 keeps the current frame, part 1 names the range.
    EXPECT_EQ(w.statusText(0).toStdString(), "当前帧：3");
    EXPECT_EQ(w.statusText(1).toStdString(), "选中帧：3-6");
    QTest::mouseRelease(strip(), Qt::LeftButton, {}, cell(6));
    EXPECT_EQ(editor().strip().selection.selectionStart, 3);
    EXPECT_EQ(editor().strip().selection.selectionEnd, 6);
    for (int n : {3, 4, 5, 6}) EXPECT_EQ(stripPixel(n), 0u) << "cell " << n;
    EXPECT_EQ(stripPixel(7), 0xECECECu);

    // The animation menu deletes the four frames as one step; the status
    // bar says what is true after it, and after the undo.
    w.menus().deleteFrames->trigger();
    EXPECT_EQ(editor().frameCount(), 6);
    EXPECT_EQ(stripPixel(7), 0xFFFFFFu) << "cell 7 is empty now";
    const auto statusIsTrue = [&] {
        EXPECT_EQ(w.statusText(0).toStdString(),
                  currentFrameText(editor().editing().currentFrame, editor().frameCount()));
        EXPECT_EQ(w.statusText(1).toStdString(), selectedFramesText(editor().strip(), editor().frameCount()));
    };
    statusIsTrue();
    EXPECT_EQ(w.statusText(0).toStdString(), "当前帧：3");
    EXPECT_EQ(w.statusText(1).toStdString(), "选中帧：3") << "the deleted range is no longer named";
    w.menus().undo->trigger();
    EXPECT_EQ(editor().frameCount(), 10);
    statusIsTrue();
}

TEST_F(TimelineTest, TheStatusBarNamesTheFramesFromTheStart)
{
    presetSetting("设定", "默认帧数", "10");
    MainWindow& w = start();
    EXPECT_EQ(w.statusText(0).toStdString(), "当前帧：" + std::to_string(editor().editing().currentFrame));
    EXPECT_NE(w.statusText(0).toStdString(), "当前帧：");
    // A recording's count goes when the recording is undone.
    w.setStatusText(0, QStringLiteral("帧数：15"));
    editor().change("录制", [](Document& d) { d.appendFrame(); });
    w.menus().undo->trigger();
    EXPECT_EQ(w.statusText(0).toStdString(), "当前帧：" + std::to_string(editor().editing().currentFrame));
}

TEST_F(TimelineTest, HoverLabelNamesTheCellAndLeavesWithThePointer)
{
    presetSetting("设定", "默认帧数", "200");
    start();
    QLabel* label = strip()->hoverLabel();
    EXPECT_EQ(label->objectName().toStdString(), "标签_格指示");
    QTest::mouseMove(strip(), cell(4));
    ASSERT_TRUE(label->isVisible());
    EXPECT_EQ(label->text().toStdString(), "4");
    EXPECT_EQ(label->x(), cell(4).x() + 10);
    EXPECT_EQ(label->y(), 2);
    // Near the right edge it shows on the left of the pointer.
    const int right = strip()->width() - 3;
    QTest::mouseMove(strip(), QPoint(right, 10));
    EXPECT_LT(label->x() + label->width(), right + 2);
    // Gone once the pointer is off the strip.
    QCursor::setPos(strip()->mapToGlobal(QPoint(right, 200)));
    EXPECT_TRUE(waitFor([&] { return !label->isVisible(); }, 20000));
}

TEST_F(TimelineTest, AnimationMenuAddsAndInsertsFrames)
{
    MainWindow& w = start();
    addSquare(1, 1, 10, 0x0000FF);
    w.menus().addFrame->trigger();
    EXPECT_EQ(editor().frameCount(), 2);
    EXPECT_EQ(editor().editing().currentFrame, 2);
    EXPECT_EQ(stripPixel(2), 0u);
    ui.integerAnswers.push_back(3);
    w.menus().addFrames->trigger();
    EXPECT_EQ(editor().frameCount(), 5);
    EXPECT_EQ(stripPixel(5), 0xECECECu);
    QTest::mouseClick(strip(), Qt::LeftButton, {}, cell(1));
    w.menus().insertFrame->trigger();
    EXPECT_EQ(editor().frameCount(), 6);
    EXPECT_EQ(editor().document().element(1).firstFrame, 2);
}

// An undo that takes thousands of frames away leaves the strip on frames
// that exist, with the current one marked and named.
TEST_F(TimelineTest, UndoOfManyFramesScrollsTheStripBackWithinTheFrames)
{
    MainWindow& w = start();
    ui.integerAnswers.push_back(3000);
    w.menus().addFrames->trigger();
    ASSERT_EQ(editor().frameCount(), 3001);
    QScrollBar* bar = window->timeline()->scrollBar();
    ASSERT_TRUE(bar->isEnabled());
    bar->setValue(bar->maximum());
    ASSERT_LT(editor().strip().scrollOffset, -20000);
    // The pointer rests on one of the last cells, which names it.
    QMouseEvent move(QEvent::MouseMove, QPointF(strip()->width() - 20, 10), strip()->mapToGlobal(QPointF(strip()->width() - 20, 10)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(strip(), &move);
    ASSERT_TRUE(strip()->hoverLabel()->isVisible());
    ASSERT_GT(strip()->hoverLabel()->text().toInt(), 2900);
    ASSERT_TRUE(w.menus().undo->isEnabled());
    w.menus().undo->trigger();
    ASSERT_EQ(editor().frameCount(), 1);
    // Cell 1 is on the strip again, black as the current frame.
    EXPECT_EQ(editor().strip().scrollOffset, 0);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(stripPixel(1), 0u);
    EXPECT_FALSE(strip()->hoverLabel()->isVisible());
    EXPECT_EQ(w.statusText(0).toStdString(), "当前帧：1");
    EXPECT_EQ(w.statusText(1).toStdString(), "选中帧：1");
    // The redo brings the frames back; the strip stays where it is.
    w.menus().redo->trigger();
    EXPECT_EQ(editor().frameCount(), 3001);
    EXPECT_EQ(editor().strip().scrollOffset, 0);
    EXPECT_EQ(w.statusText(1).toStdString(), "选中帧：1");
}

TEST_F(TimelineTest, PlaybackRunsFromTheToolbarAndHoldsTheStrip)
{
    presetSetting("设定", "默认帧数", "4");
    MainWindow& w = start();
    // As fast as the rate box allows, so the test does not wait long.
    editor().change("帧率", [](Document& d) { d.frameDurationMs = 20; });
    editor().editFormat().loopPlayback = true;
    const MainMenus& m = w.menus();
    EXPECT_TRUE(m.playButton->isEnabled());
    EXPECT_FALSE(m.stopButton->isEnabled());
    m.playButton->trigger();
    EXPECT_FALSE(m.playButton->isEnabled());
    EXPECT_TRUE(m.stopButton->isEnabled());
    EXPECT_TRUE(m.pauseButton->isEnabled());
    EXPECT_FALSE(strip()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return editor().editing().currentFrame == 3; }));
    EXPECT_TRUE(w.statusText(1).startsWith(QStringLiteral("播放到：")));
    ASSERT_TRUE(waitFor([&] { return editor().editing().currentFrame == 1; })) << "loops";
    m.pauseButton->trigger();
    EXPECT_TRUE(m.playButton->isEnabled());
    EXPECT_FALSE(m.pauseButton->isEnabled());
    const int held = editor().editing().currentFrame;
    QTest::qWait(100);
    EXPECT_EQ(editor().editing().currentFrame, held);
    m.stopButton->trigger();
    EXPECT_TRUE(strip()->isEnabled());
    EXPECT_FALSE(m.stopButton->isEnabled());
    EXPECT_FALSE(m.pauseButton->isEnabled());
}

// Part 0 follows the frame shown while playing; the progress stays in part 1
// after the last frame until the next change.
TEST_F(TimelineTest, PlaybackStatusFollowsTheFrameAndStaysWhenItEnds)
{
    presetSetting("设定", "默认帧数", "3");
    MainWindow& w = start();
    // Slow enough that every frame is seen between two polls.
    editor().change("帧率", [](Document& d) { d.frameDurationMs = 200; });
    editor().editFormat().loopPlayback = false;
    bool sawFrameTwo = false;
    w.menus().playButton->trigger();
    ASSERT_TRUE(waitFor([&] {
        if (editor().editing().currentFrame == 2 && editor().playing())
            sawFrameTwo = sawFrameTwo || w.statusText(0) == QStringLiteral("当前帧：2");
        return !editor().playing();
    }));
    EXPECT_TRUE(sawFrameTwo);
    EXPECT_EQ(w.statusText(0), QStringLiteral("当前帧：3"));
    EXPECT_EQ(w.statusText(1), QStringLiteral("播放到：3/3"));
    QTest::mouseClick(strip(), Qt::LeftButton, {}, cell(1));
    EXPECT_EQ(w.statusText(1), QStringLiteral("选中帧：1"));
}

TEST_F(TimelineTest, OnionSkinShowsTheNeighboursFadedAndIsRemembered)
{
    presetSetting("设定", "默认帧数", "3");
    MainWindow& w = start();
    editor().change("背景", [](Document& d) { d.backgroundColour = 0xFFFFFF; });
    addSquare(1, 1, 10, 0x000000);   // black on frame 1
    addSquare(3, 3, 50, 0x000000);   // black on frame 3
    addSquare(2, 2, 90, 0x0000FF);   // red on frame 2
    QTest::mouseClick(strip(), Qt::LeftButton, {}, cell(2));
    EXPECT_EQ(canvasPixel(20, 20), 0xFFFFFFu);
    w.menus().onionSkin->trigger();
    ASSERT_TRUE(w.menus().onionSkin->isChecked());
    // 30 % of black over white (178), then 15 % (217); the current frame at
    // full.
    EXPECT_EQ(canvasPixel(20, 20), 0xB2B2B2u);
    EXPECT_EQ(canvasPixel(60, 20), 0xD9D9D9u);
    EXPECT_EQ(canvasPixel(100, 20), 0xFF0000u);
    EXPECT_EQ(Settings(dir.file("tphcq.ini")).read("设置", "显示前后帧", ""), "1");

    // A new window starts with it on.
    window.reset();
    start();
    EXPECT_TRUE(window->menus().onionSkin->isChecked());
    EXPECT_TRUE(editor().editing().onionSkin);
}

}  // namespace
}  // namespace tphcq::test
