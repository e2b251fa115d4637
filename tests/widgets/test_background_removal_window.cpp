// The window "背景去除工具" opened from the tools menu: its sliders and
// boxes, colour picking with real presses on the canvas, and both removals
// as the canvas then shows them.
#include "editing/widgets/canvas_widget.h"
#include "properties/widgets/property_window.h"
#include "tools/widgets/background_removal_window.h"
#include "widget_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <opencv2/imgproc.hpp>

namespace tphcq::test {
namespace {

// OpenCV order, blue first: kDark is blue 30, green 40, red 50, and so appears as qRgba(50, 40,
// 30, 255) on the Qt side.
const cv::Scalar kGreen(0, 200, 0, 255);
const cv::Scalar kDark(30, 40, 50, 255);

// Converts a single pixel with OpenCV itself, so that the tests share its rounding. For 8-bit
// pictures it halves the hue to fit a byte: kGreen has 120 degrees and becomes (60, 255, 200).
cv::Vec3b hsvOf(const cv::Scalar& bgr)
{
    cv::Mat px(1, 1, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
    cv::Mat hsv;
    cv::cvtColor(px, hsv, cv::COLOR_BGR2HSV);
    return hsv.at<cv::Vec3b>(0, 0);
}

class BackgroundRemovalWindowTest : public WindowTest {
protected:
    // A 60 x 40 picture at (0, 0): green with a dark square at columns
    // 20..39, rows 10..29; added through the menu, then the tool opened.
    BackgroundRemovalWindow* startWithTool()
    {
        // A test that has already called start() keeps its window; a second one would leave the
        // test looking at the wrong canvas.
        MainWindow& w = window ? *window : start();
        cv::Mat picture = solidPicture(60, 40, kGreen);
        cv::rectangle(picture, cv::Rect(20, 10, 20, 20), kDark, cv::FILLED);
        // Stands in for the file dialog, so it has to be set before the menu entry is triggered.
        ui.fileAnswers = {writePicture(dir.file("green.png"), picture)};
        w.menus().addPicture->trigger();
        // The menu entry only opens the tool when something is selected.
        editor().select(1);
        w.menus().removeBackground->trigger();
        auto* tool = w.findChild<BackgroundRemovalWindow*>();
        // A function returning a pointer cannot use ASSERT, so the failure is recorded and the
        // callers check for null.
        if (tool && !QTest::qWaitForWindowExposed(tool)) ADD_FAILURE() << "the tool window never showed";
        return tool;
    }
    QStringList boxTexts(BackgroundRemovalWindow* tool)
    {
        QStringList texts;
        // Boxes 0 to 2 hold the lower H, S and V of the range, 3 to 5 the upper ones; the sliders
        // follow the same order.
        for (int i = 0; i < 6; ++i) texts << tool->box(i)->text();
        return texts;
    }
    // Reads the image the canvas has drawn, not the document, so a change may need waitFor before
    // it can be seen here.
    QRgb shown(int x, int y) { return window->canvas()->image().pixel(x, y); }
    QRgb backgroundAt(int x, int y)
    {
        // at() takes the row first, hence (y, x), and the blue-first pixel is reordered for qRgba.
        const cv::Vec4b b = editor().backgroundLayer().at<cv::Vec4b>(y, x);
        return qRgba(b[2], b[1], b[0], b[3]);
    }
};

TEST_F(BackgroundRemovalWindowTest, TheMenuWantsASelectionThenOpensOneNonModalWindow)
{
    MainWindow& w = start();
    w.menus().removeBackground->trigger();
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"请选择欲去除背景的图片"}));
    EXPECT_EQ(w.findChild<BackgroundRemovalWindow*>(), nullptr);

    // Drops the message just checked, so that the next check sees only what opening the tool says.
    ui.messages.clear();
    BackgroundRemovalWindow* tool = startWithTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(tool->windowTitle(), QStringLiteral("背景去除工具"));
    EXPECT_FALSE(tool->isModal());
    EXPECT_EQ(tool->parent(), window.get());
    EXPECT_EQ(boxTexts(tool), QStringList({"0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(tool->slider(0)->objectName(), QStringLiteral("滑块条_H"));
    EXPECT_EQ(tool->slider(5)->objectName(), QStringLiteral("滑块条_V1"));
    EXPECT_EQ(tool->box(3)->objectName(), QStringLiteral("编辑框_最大H"));
    // Hue runs to 180 because of OpenCV's halved degrees, while saturation and value use the full
    // byte.
    EXPECT_EQ(tool->slider(3)->maximum(), 180);
    EXPECT_EQ(tool->slider(4)->maximum(), 255);

    // Closing only hides the window: the pointer stays valid, and the menu must show this one
    // again instead of making a second.
    tool->close();
    window->menus().removeBackground->trigger();
    EXPECT_EQ(window->findChildren<BackgroundRemovalWindow*>().size(), 1) << "the one window comes back";
    EXPECT_TRUE(tool->isVisible());
}

TEST_F(BackgroundRemovalWindowTest, SlidersWriteTheirBoxesButTypingMovesNoSlider)
{
    BackgroundRemovalWindow* tool = startWithTool();
    ASSERT_NE(tool, nullptr);
    QSlider* h = tool->slider(0);
    // Key events act on the slider as a user's would: Page Up moves 0 to 5, Right adds one to make
    // 6, and End goes to the maximum.
    h->setFocus();
    QTest::keyClick(h, Qt::Key_PageUp);
    EXPECT_EQ(h->value(), 5);
    QTest::keyClick(h, Qt::Key_Right);
    EXPECT_EQ(tool->box(0)->text(), QStringLiteral("6"));
    QTest::keyClick(h, Qt::Key_End);
    EXPECT_EQ(tool->box(0)->text(), QStringLiteral("180"));
    QTest::keyClick(tool->slider(5), Qt::Key_End);
    EXPECT_EQ(tool->box(5)->text(), QStringLiteral("255"));

    // Emptied first, or the typed digits would join the "0" already there.
    tool->box(1)->clear();
    QTest::keyClicks(tool->box(1), "77");
    EXPECT_EQ(tool->box(1)->text(), QStringLiteral("77"));
    // The link goes one way, from slider to box, so a typed value lives in the box alone.
    EXPECT_EQ(tool->slider(1)->value(), 0);
}

TEST_F(BackgroundRemovalWindowTest, PickingOnTheCanvasFillsTheBoxesAndSelectsNothing)
{
    BackgroundRemovalWindow* tool = startWithTool();
    ASSERT_NE(tool, nullptr);
    CanvasWidget* canvas = window->canvas();
    // Nothing selected (a click on empty canvas would keep the selection).
    editor().select(0);
    editor().refresh();
    // (45, 8) is on the green, right of the dark square and above it. The canvas may draw later
    // than refresh() returns, so the test waits for the colour.
    ASSERT_TRUE(waitFor([&] { return shown(45, 8) == qRgba(0, 200, 0, 255); }));

    QTest::mouseClick(tool->pickBox(), Qt::LeftButton);
    ASSERT_TRUE(tool->pickBox()->isChecked());
    // Picking starts with the range inside out, lower bounds at their maximum and upper ones at 0.
    // The first colour then wins every minimum and every maximum without a special case.
    EXPECT_EQ(boxTexts(tool), QStringList({"180", "255", "255", "0", "0", "0"}));
    EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor);

    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(45, 8));
    const cv::Vec3b green = hsvOf(kGreen);
    // After one pick both halves hold the same colour: 60, 255, 200 twice.
    EXPECT_EQ(boxTexts(tool), QStringList({QString::number(green[0]), QString::number(green[1]),
                                           QString::number(green[2]), QString::number(green[0]),
                                           QString::number(green[1]), QString::number(green[2])}));
    QTest::mouseMove(canvas, QPoint(25, 15));
    EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor) << "the pointer stays while picking";
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(25, 15));
    const cv::Vec3b dark = hsvOf(kDark);
    QStringList expected;
    // The second pick widens the range channel by channel. The dark square is (15, 102, 50) in
    // HSV, so the range becomes 15, 102, 50 to 60, 255, 200.
    for (int c = 0; c < 3; ++c) expected << QString::number(std::min(green[c], dark[c]));
    for (int c = 0; c < 3; ++c) expected << QString::number(std::max(green[c], dark[c]));
    EXPECT_EQ(boxTexts(tool), expected);
    // The presses on the picture went to the picker; 0 means that nothing is selected.
    EXPECT_EQ(editor().selectedIndex(), 0) << "picking selects nothing";
    EXPECT_EQ(editor().history().undoLabel(), "添加图片") << "and changes nothing";

    // Closing the window ends picking; the press selects again.
    tool->close();
    EXPECT_FALSE(editor().interaction().pickingColour);
    // The same press that picked a colour before now reaches the ordinary selection, which shows
    // that picking was really switched off.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(45, 8));
    EXPECT_EQ(editor().selectedIndex(), 1);
}

TEST_F(BackgroundRemovalWindowTest, TheSetRangeMakesTheCanvasShowTheBackgroundThrough)
{
    BackgroundRemovalWindow* tool = startWithTool();
    ASSERT_NE(tool, nullptr);
    CanvasWidget* canvas = window->canvas();
    editor().select(0);
    editor().refresh();
    ASSERT_TRUE(waitFor([&] { return shown(45, 8) == qRgba(0, 200, 0, 255); }));
    QTest::mouseClick(tool->pickBox(), Qt::LeftButton);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(45, 8));
    // The second press unticks the box. While picking is on, the press on the canvas further down
    // would pick a colour and not select the picture.
    QTest::mouseClick(tool->pickBox(), Qt::LeftButton);
    ASSERT_FALSE(editor().interaction().pickingColour);

    // The button works on what is selected when it is pressed.
    QTest::mouseClick(tool->rangeButton(), Qt::LeftButton);
    // The selection was cleared above and picking did not bring it back, so the button refuses.
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"请选中欲去除背景色的图片"}));
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(45, 8));
    ASSERT_EQ(editor().selectedIndex(), 1);
    QTest::mouseClick(tool->rangeButton(), Qt::LeftButton);
    EXPECT_EQ(editor().history().undoLabel(), "背景色去除");
    // The range holds a single colour, and the removed pixels must show exactly what the
    // background layer has at that place.
    EXPECT_TRUE(waitFor([&] { return shown(45, 8) == backgroundAt(45, 8); })) << "the green is gone";
    // If the background were the same green, the wait above would succeed without any removal.
    EXPECT_NE(backgroundAt(45, 8), qRgba(0, 200, 0, 255));
    EXPECT_EQ(shown(30, 20), qRgba(50, 40, 30, 255)) << "the dark square stays";

    // A click where the picture is now transparent finds nothing under it.
    EXPECT_EQ(hitTestElement(editor().document(), editor().editing().currentFrame, 45, 8, editor().cache()), 0);
    EXPECT_EQ(hitTestElement(editor().document(), editor().editing().currentFrame, 30, 20, editor().cache()), 1);
    EXPECT_EQ(tool->previewWindow(QStringLiteral("阈值图像")), nullptr) << "no masks for the set range";
}

TEST_F(BackgroundRemovalWindowTest, TheTopLeftColourShowsTheThreeMasksInReusedWindows)
{
    BackgroundRemovalWindow* tool = startWithTool();
    ASSERT_NE(tool, nullptr);
    // The top left pixel is green here, so this button removes the same area without a range being
    // set.
    QTest::mouseClick(tool->topLeftButton(), Qt::LeftButton);
    EXPECT_EQ(editor().history().undoLabel(), "背景色去除");
    const QStringList titles = {QStringLiteral("阈值图像"), QStringLiteral("反转图像"), QStringLiteral("腐蚀图像")};
    std::vector<QLabel*> previews;
    for (const QString& title : titles) {
        QLabel* p = tool->previewWindow(title);
        ASSERT_NE(p, nullptr) << title.toStdString();
        EXPECT_TRUE(p->isVisible());
        EXPECT_EQ(p->windowTitle(), title);
        // The masks are shown at the picture's own size, so the pixel positions below are picture
        // coordinates.
        EXPECT_EQ(p->pixmap().size(), QSize(60, 40));
        previews.push_back(p);
    }
    // The threshold marks the green, the eroded mask keeps the square less
    // two pixels on each side.
    const QImage threshold = previews[0]->pixmap().toImage();
    EXPECT_EQ(qGray(threshold.pixel(5, 5)), 255);
    EXPECT_EQ(qGray(threshold.pixel(30, 20)), 0);
    const QImage eroded = previews[2]->pixmap().toImage();
    // The square covers columns 20 to 39 and rows 10 to 29, so two pixels less on each side leaves
    // 22 to 37 and 12 to 27. (22, 12) is the first pixel kept and (21, 12) lies just outside.
    EXPECT_EQ(qGray(eroded.pixel(22, 12)), 255);
    EXPECT_EQ(qGray(eroded.pixel(21, 12)), 0);

    // Side by side beside the tool's window, inside the screen: none covers
    // another, the tool or the property window.
    const QRect screen = tool->screen()->availableGeometry();
    // Starts with the two windows already open and grows by each mask, so that every mask is
    // checked against those before it. frameGeometry counts the title bars as well.
    std::vector<QRect> taken = {tool->frameGeometry(), window->propertyWindow()->frameGeometry()};
    for (QLabel* p : previews) {
        const QRect r = p->frameGeometry();
        EXPECT_TRUE(screen.contains(r)) << p->windowTitle().toStdString();
        for (const QRect& other : taken) EXPECT_FALSE(r.intersects(other)) << p->windowTitle().toStdString();
        taken.push_back(r);
    }
    EXPECT_EQ(previews[0]->frameGeometry().top(), tool->frameGeometry().top());

    // One mask is closed by hand and the removal undone, so the second run starts from the whole
    // picture and has to bring that window back.
    previews[1]->close();
    window->menus().undo->trigger();
    QTest::mouseClick(tool->topLeftButton(), Qt::LeftButton);
    // The same pointer, so the hidden window was shown again rather than replaced.
    EXPECT_EQ(tool->previewWindow(titles[1]), previews[1]) << "reused by title";
    EXPECT_TRUE(previews[1]->isVisible());
    // Counts direct children only: three labels after two runs means that no mask window piled up.
    EXPECT_EQ(tool->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
}

// The masks belong to the tool: closing its window (the title bar's button
// or Escape) closes them too, and the next removal shows them again.
TEST_F(BackgroundRemovalWindowTest, TheMasksCloseWithTheToolWindow)
{
    BackgroundRemovalWindow* tool = startWithTool();
    ASSERT_NE(tool, nullptr);
    const QStringList titles = {QStringLiteral("阈值图像"), QStringLiteral("反转图像"), QStringLiteral("腐蚀图像")};
    auto shownMasks = [&] {
        int shown = 0;
        // A mask that was never made and one that is hidden both count as not shown.
        for (const QString& title : titles)
            if (QLabel* p = tool->previewWindow(title); p && p->isVisible()) ++shown;
        return shown;
    };
    // Two ways to close, because Escape and close() can take different paths through Qt, and the
    // masks must go with both.
    const std::function<void()> closings[] = {
        [&] { tool->close(); },
        [&] { QTest::keyClick(tool, Qt::Key_Escape); },
    };
    for (const auto& closeTool : closings) {
        QTest::mouseClick(tool->topLeftButton(), Qt::LeftButton);
        ASSERT_EQ(shownMasks(), 3);
        closeTool();
        ASSERT_TRUE(waitFor([&] { return !tool->isVisible(); }));
        EXPECT_EQ(shownMasks(), 0);

        // Brings the removed background back for the next removal. The menu entry needs a
        // selection, so the picture is selected again before the tool is reopened.
        window->menus().undo->trigger();
        editor().select(1);
        window->menus().removeBackground->trigger();
        // Waits on the same pointer: the tool was hidden by closing, not destroyed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tool));
        EXPECT_EQ(shownMasks(), 0) << "opening the tool alone shows no mask";
        QTest::mouseClick(tool->topLeftButton(), Qt::LeftButton);
        EXPECT_EQ(shownMasks(), 3);
        // Leaves the picture whole for the next way of closing.
        window->menus().undo->trigger();
    }
}

}  // namespace
}  // namespace tphcq::test
