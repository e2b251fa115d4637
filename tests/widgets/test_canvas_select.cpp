/*
 * Drives the main window's canvas as a user would, with mouse and key events and triggered menu
 * actions, then checks what came of it in the document, the undo history and the pixels of the
 * canvas image. The fixture starts the window through its base class, and some tests first have it
 * add two overlapping pictures. State builds up inside a test: a click sets the selection that the
 * next menu action or key uses, so the order of the steps matters. Elements are numbered from 1 at
 * the bottom, and a higher number is drawn on top.
 */
#include "editing/editing_commands.h"
#include "editing/widgets/canvas_widget.h"
#include "widget_support.h"

#include <QLineEdit>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

namespace tphcq::test {
namespace {

// Supplies the overlapping pair that the selection tests click on. The overlap, x 30 to 59 and y
// 20 to 39, gives points where stacking order decides, while (10, 10) belongs to the red picture
// alone.
class CanvasSelectTest : public WindowTest {
protected:
    // Two pictures: a red 60 x 40 at (0, 0) and a blue 60 x 40 over it at
    // (30, 20), both added through the menu.
    MainWindow& startWithPictures()
    {
        // The window must be started first, since the menus and the editor are reached through it.
        MainWindow& w = start();
        // The channels are given blue first: {0, 0, 255, 255} is opaque red and {255, 0, 0, 255}
        // opaque blue. The pixel checks use qRgba, which takes red first.
        const std::string red = writePicture(dir.file("red.png"), solidPicture(60, 40, {0, 0, 255, 255}));
        const std::string blue = writePicture(dir.file("blue.png"), solidPicture(60, 40, {255, 0, 0, 255}));
        // The answer has to be in place before the trigger, because the menu command asks for its
        // file while it runs.
        ui.fileAnswers = {red};
        w.menus().addPicture->trigger();
        ui.fileAnswers = {blue};
        w.menus().addPicture->trigger();
        // Position and region are set together so that they agree. The region includes both
        // corners: 30 + 60 - 1 = 89 and 20 + 40 - 1 = 59. Going through change() makes this a step
        // of its own, below the steps the tests add.
        editor().change("摆放", [](Document& d) {
            FrameState& s = d.editElement(2).frames.front();
            s.position = {30, 20};
            s.region = {{30, 20}, {89, 59}};
        });
        return w;
    }
};

TEST_F(CanvasSelectTest, ClickSelectsTheTopmostAndDrawsFrameAndHandles)
{
    MainWindow& w = startWithPictures();
    CanvasWidget* canvas = w.canvas();
    // Hovering comes before the click, so the cursor is checked while nothing has been pressed
    // yet.
    QTest::mouseMove(canvas, QPoint(40, 30));
    EXPECT_EQ(canvas->cursor().shape(), Qt::SizeAllCursor) << "over an element";
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    EXPECT_EQ(editor().selectedIndex(), 2) << "the blue one is on top";
    const QImage& img = canvas->image();
    // The frame runs just outside the region, whose top row is y = 20, so it does not cover the
    // picture's own pixels.
    EXPECT_EQ(img.pixel(40, 19), qRgba(255, 255, 0, 255)) << "yellow frame one pixel above the region";
    EXPECT_EQ(img.pixel(95, 65), qRgba(0, 0, 255, 255)) << "handle 4 from the region's bottom-right corner (89, 59) to (95, 65)";
    // The frame's corner is one pixel beyond (89, 59) and so falls within the handle's square.
    // Yellow here shows that the frame stays visible where the two overlap.
    EXPECT_EQ(img.pixel(90, 60), qRgba(255, 255, 0, 255)) << "the frame's corner inside the handle";

    QTest::mouseMove(canvas, QPoint(92, 62));
    EXPECT_EQ(canvas->cursor().shape(), Qt::SizeFDiagCursor) << "over handle 4";
    QTest::mouseMove(canvas, QPoint(200, 200));
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);

    // Blue begins at x = 30, so (10, 10) lies in red alone, and the selection passes from element
    // 2 to element 1.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(editor().selectedIndex(), 1) << "the red one where only it shows";
}

TEST_F(CanvasSelectTest, DraggingMovesAndAHandleResizesAsOneStepEach)
{
    MainWindow& w = startWithPictures();
    CanvasWidget* canvas = w.canvas();
    QTest::mouseMove(canvas, QPoint(40, 30));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    // Twenty small moves imitate a real drag and end at (140, 70). They must still add up to one
    // undo step, which the undo calls at the end of this test rely on.
    for (int i = 1; i <= 20; ++i) QTest::mouseMove(canvas, QPoint(40 + i * 5, 30 + i * 2));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(140, 70));
    const FrameState& moved = editor().document().element(2).frames.front();
    // The pointer went from (40, 30) to (140, 70), an offset of (100, 40). Added to the old
    // position (30, 20), that gives (130, 60), so the picture keeps its place under the pointer.
    EXPECT_EQ(moved.position, (Point{130, 60}));
    EXPECT_EQ(editor().history().undoLabel(), "移动");
    // The pixel is polled instead of read once, which leaves the image time to catch up with the
    // document. (150, 80) is inside the moved region, (130, 60) to (189, 99).
    ASSERT_TRUE(waitFor([&] { return canvas->image().pixel(150, 80) == qRgba(0, 0, 255, 255); }))
        << "the canvas shows the final position";
    EXPECT_EQ(canvas->image().pixel(50, 30), qRgba(255, 0, 0, 255)) << "the red one shows where blue was";

    // Handle 4 of the moved picture: its region ends at (189, 99).
    QTest::mouseMove(canvas, QPoint(191, 101));
    // The press is two pixels past the region's corner, inside the handle. The size grows by the
    // distance dragged, not to the pointer itself: (10, 10) more turns 60 x 40 into 70 x 50.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(191, 101));
    QTest::mouseMove(canvas, QPoint(201, 111));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(201, 111));
    EXPECT_EQ(editor().document().element(2).frames.front().size, (Size{70, 50}));
    EXPECT_EQ(editor().history().undoLabel(), "缩放");

    // Undo runs backwards: the first takes back the resize, the second the whole drag. The placing
    // step from the fixture remains, hence (30, 20) and not (0, 0).
    w.menus().undo->trigger();
    EXPECT_EQ(editor().document().element(2).frames.front().size, (Size{60, 40}));
    w.menus().undo->trigger();
    EXPECT_EQ(editor().document().element(2).frames.front().position, (Point{30, 20}));
}

TEST_F(CanvasSelectTest, DeleteKeyToolbarAndMenusActOnTheSelection)
{
    MainWindow& w = startWithPictures();
    CanvasWidget* canvas = w.canvas();
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(editor().selectedIndex(), 1);
    // Raising red swaps the two elements' numbers. The selection follows the element, so its index
    // goes from 1 to 2.
    w.menus().raiseLayer->trigger();
    EXPECT_EQ(editor().selectedIndex(), 2);
    EXPECT_EQ(canvas->image().pixel(40, 30), qRgba(255, 0, 0, 255)) << "red now covers blue";
    // The action is found by its position in the toolbar's list, so putting another action before
    // it would make this line trigger the wrong one.
    w.menus().toolbar1->actions()[6]->trigger();  // "下移一层"
    EXPECT_EQ(canvas->image().pixel(40, 30), qRgba(0, 0, 255, 255));

    // Lowering brought red back to number 1 and it is still selected, so the Delete key below
    // removes red and leaves blue.
    ASSERT_EQ(editor().selectedIndex(), 1);
    QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_EQ(editor().document().elementCount(), 1);
    EXPECT_EQ(canvas->image().pixel(10, 10), qRgba(255, 255, 255, 255)) << "the checkerboard where red was";
    // Deleting left nothing selected; the selection does not pass on to blue. A second Delete
    // therefore gives a message and removes nothing.
    QTest::keyClick(canvas, Qt::Key_Delete);
    EXPECT_EQ(ui.texts().back(), "请选择欲删除的元素");

    // Clearing needs no selection, and a single undo brings the element back.
    w.menus().clearButton->trigger();
    EXPECT_EQ(editor().document().elementCount(), 0);
    w.menus().undo->trigger();
    EXPECT_EQ(editor().document().elementCount(), 1);
}

TEST_F(CanvasSelectTest, EnterInTheSizeBoxesResizesTheCanvas)
{
    MainWindow& w = start();
    QLineEdit* width = w.propertyWindow()->canvasWidthBox();
    QLineEdit* height = w.propertyWindow()->canvasHeightBox();
    // Selecting the old text first makes the typed digits replace it; otherwise they would be
    // added to the 680 already there.
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("800"));
    height->selectAll();
    QTest::keyClicks(height, QStringLiteral("600"));
    EXPECT_EQ(editor().document().canvas, (Canvas{680, 480})) << "typing alone changes nothing";
    // Enter in the height box applies both boxes: the width was typed but never confirmed on its
    // own, yet it becomes 800.
    QTest::keyClick(height, Qt::Key_Return);
    EXPECT_EQ(editor().document().canvas, (Canvas{800, 600}));
    EXPECT_EQ(w.canvas()->size(), QSize(800, 600));
    EXPECT_EQ(editor().history().undoLabel(), "画板大小");

    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("99999"));
    // Key_Enter is the keypad's key and Key_Return the main one; the boxes accept both. The width
    // is refused as a whole, not cut down to a limit, so the document keeps 800 x 600.
    QTest::keyClick(width, Qt::Key_Enter);
    EXPECT_EQ(editor().document().canvas, (Canvas{800, 600}));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text, canvasTooLargeMessage());
    EXPECT_EQ(width->text(), QStringLiteral("800")) << "the box shows the canvas again";
}

TEST_F(CanvasSelectTest, DrawingToolsDrawWithTheMouse)
{
    MainWindow& w = start();
    CanvasWidget* canvas = w.canvas();
    // Tools are picked by index, and the same number then appears as the editor's current tool.
    w.menus().toolButtons[4]->trigger();  // "矩形"
    EXPECT_EQ(editor().editing().currentTool, 4);
    EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor);
    QTest::mouseMove(canvas, QPoint(20, 20));
    EXPECT_EQ(canvas->cursor().pixmap().size(), QSize(32, 32)) << "the pencil while hovering";
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseMove(canvas, QPoint(60, 50));
    // Read before the release, while the document has no element yet. The top edge lies at y = 20
    // between x = 20 and 60, so (40, 20) is on it.
    EXPECT_EQ(canvas->image().pixel(40, 20), qRgba(0, 0, 0, 255)) << "the preview's top edge in the pen colour";
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    ASSERT_EQ(editor().document().elementCount(), 1);
    // Both end points count: 60 - 20 + 1 = 41 wide and 50 - 20 + 1 = 31 high.
    EXPECT_EQ(editor().document().element(1).frames.front().size, (Size{41, 31}));
    EXPECT_EQ(canvas->image().pixel(40, 20), qRgba(0, 0, 0, 255)) << "the element drawn where the preview was";

    // A polygon by three clicks, closed on its first vertex.
    w.menus().toolButtons[6]->trigger();  // "多边"
    for (const QPoint& at : {QPoint(100, 100), QPoint(160, 100), QPoint(160, 160)}) {
        QTest::mouseMove(canvas, at);
        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, at);
    }
    // One pixel off the first vertex (100, 100) is near enough to close the shape. The cursor
    // turns from pencil to cross to show that.
    QTest::mouseMove(canvas, QPoint(101, 101));
    EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor) << "ready to close";
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(101, 101));
    ASSERT_EQ(editor().document().elementCount(), 2);
    EXPECT_EQ(editor().document().element(2).kind, ElementKind::Polygon);
    // The triangle's slanted side runs along x = y. (150, 120) lies to its right, below y = 100
    // and left of x = 160, so it is inside and not on an outline.
    EXPECT_EQ(canvas->image().pixel(150, 120), qRgba(0, 0, 0, 255)) << "the polygon is filled";
    // The clicks that made the polygon count as one step, so a single undo removes it whole and
    // leaves the rectangle.
    w.menus().undo->trigger();
    EXPECT_EQ(editor().document().elementCount(), 1);
}

TEST_F(CanvasSelectTest, PencilCursorIsThirtyTwoSquareWithItsHotSpot)
{
    const QCursor pencil = pencilCursor();
    EXPECT_EQ(pencil.pixmap().size(), QSize(32, 32));
    // The hot spot is the pixel that mouse positions refer to. It has to lie by the drawn point,
    // or strokes would start away from where the pencil seems to touch.
    EXPECT_EQ(pencil.hotSpot(), QPoint(4, 4));
    EXPECT_GT(qAlpha(pencil.pixmap().toImage().pixel(3, 3)), 0) << "the point is at the top-left";
    EXPECT_EQ(qAlpha(pencil.pixmap().toImage().pixel(30, 2)), 0);
}

}  // namespace
}  // namespace tphcq::test

#include "editing/widgets/canvas_size_grips.h"

#include <QScrollArea>

namespace tphcq::test {
namespace {

TEST_F(CanvasSelectTest, SizeHandlesShowOnAFreeClickAndResizeByDragging)
{
    MainWindow& w = start();
    QWidget* area = w.canvasView()->viewport();
    CanvasSizeGrips* grips = w.sizeGrips();
    EXPECT_FALSE(grips->shown());
    QTest::mouseClick(w.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(grips->shown()) << "a click on the canvas is not on the free area";
    // The canvas is 680 wide, so x = 700 in the viewport is beside it, on the free area.
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(700, 100));
    ASSERT_TRUE(grips->shown());
    // Each position is the label's top-left corner, set on the canvas edge: 480 / 2 = 240 down the
    // right side and 680 / 2 = 340 along the bottom.
    EXPECT_EQ(grips->grip(0)->pos(), QPoint(680, 240)) << "控柄右 at the right edge's middle";
    EXPECT_EQ(grips->grip(1)->pos(), QPoint(680, 480)) << "控柄右下1 at the corner";
    EXPECT_EQ(grips->grip(2)->pos(), QPoint(340, 480)) << "控柄下 at the bottom edge's middle";
    EXPECT_EQ(grips->grip(1)->objectName(), QStringLiteral("控柄右下1"));

    // Grabbed at (3, 3) of the label, the control's corner sits one pixel
    // before the grab point plus one: the pointer at (724, 454) makes the
    // canvas 720 x 450. The control and the boxes follow live, the canvas is
    // remade at the release.
    QLabel* corner = grips->grip(1);
    QTest::mousePress(corner, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    // Built by hand so that it reports the left button as held. The position is relative to the
    // label at (680, 480): 724 - 680 = 44 and 454 - 480 = -26.
    QMouseEvent move(QEvent::MouseMove, QPointF(44, -26), corner->mapToGlobal(QPointF(44, -26)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(corner, &move);
    EXPECT_EQ(w.canvas()->size(), QSize(720, 450));
    EXPECT_EQ(w.propertyWindow()->canvasWidthBox()->text(), QStringLiteral("720"));
    EXPECT_EQ(editor().document().canvas, (Canvas{680, 480})) << "not before the release";
    // The label has moved with the drag, so the same pointer position has new local coordinates
    // and must be mapped again from the viewport.
    QTest::mouseRelease(corner, Qt::LeftButton, Qt::NoModifier, corner->mapFrom(area, QPoint(724, 454)));
    EXPECT_EQ(editor().document().canvas, (Canvas{720, 450}));
    EXPECT_EQ(editor().history().undoLabel(), "画板大小");
    EXPECT_EQ(grips->grip(1)->pos(), QPoint(720, 450)) << "the handles follow the edges";

    // A second click on the free area hides the handles. It must be further right than before, as
    // x = 700 is now inside the 720 wide canvas.
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(750, 100));
    EXPECT_FALSE(grips->shown());
}

}  // namespace
}  // namespace tphcq::test

#include <QPlainTextEdit>

namespace tphcq::test {
namespace {

TEST_F(CanvasSelectTest, TextToolPlacesTheBoxAndCtrlEnterCommits)
{
    MainWindow& w = start();
    CanvasWidget* canvas = w.canvas();
    QPlainTextEdit* box = canvas->textBox();
    EXPECT_EQ(box->objectName(), QStringLiteral("文字框"));
    EXPECT_FALSE(box->isVisible());
    editor().editFormat().fontSize = 30;
    editor().editFormat().bold = true;
    w.menus().toolButtons[1]->trigger();  // "文字"
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
    QTest::mouseMove(canvas, QPoint(220, 130));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(220, 130));
    ASSERT_TRUE(box->isVisible());
    // The box takes the plain distance of the drag, 200 x 100. The element made from it later
    // counts both end points and is 201 x 101.
    EXPECT_EQ(box->geometry(), QRect(20, 30, 200, 100));
    EXPECT_EQ(box->font().pixelSize(), 30) << "the box shows the format's size";
    EXPECT_TRUE(box->font().bold());
    // The format tab's size box changes the visible box at once.
    QLineEdit* size = w.propertyWindow()->findChild<QLineEdit*>(QStringLiteral("字体大小框"));
    ASSERT_NE(size, nullptr);
    size->selectAll();
    // No Enter follows: typing alone updates both the visible box and the editor's format.
    QTest::keyClicks(size, QStringLiteral("24"));
    EXPECT_EQ(box->font().pixelSize(), 24);
    EXPECT_EQ(editor().format().fontSize, 24);
    // Puts the format back to 30, the size that the finished element is checked for below.
    editor().editFormat().fontSize = 30;

    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(editor().document().elementCount(), 0) << "Ctrl+Enter in an empty box does nothing";
    EXPECT_TRUE(box->toPlainText().isEmpty()) << "and inserts no line break";

    box->insertPlainText(QStringLiteral("你好"));
    QTest::keyClick(box, Qt::Key_Return);  // a plain Enter is a line break
    box->insertPlainText(QStringLiteral("world"));
    // Another tool hides the box and keeps its text.
    w.menus().toolButtons[0]->trigger();
    EXPECT_FALSE(box->isVisible());
    w.menus().toolButtons[1]->trigger();
    // Choosing the tool again does not bring the box back by itself; a new drag places it, and the
    // kept text is in it.
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(20, 30));
    QTest::mouseMove(canvas, QPoint(220, 130));
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(220, 130));
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->toPlainText(), QStringLiteral("你好\nworld"));

    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(editor().document().elementCount(), 1);
    const Element& e = editor().document().element(1);
    EXPECT_EQ(e.kind, ElementKind::Text);
    EXPECT_EQ(e.name, "文字1");
    const FrameState& s = e.frames.front();
    EXPECT_EQ(s.text, "你好\nworld");
    EXPECT_EQ(s.position, (Point{20, 30}));
    EXPECT_EQ(s.size, (Size{201, 101}));
    // A text element carries its font size in thickness, so this is the 30 from the format and not
    // a line width.
    EXPECT_EQ(s.thickness, 30);
    EXPECT_TRUE(s.bold);
    EXPECT_EQ(s.backColour, 0x00FFFFFF);
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(box->toPlainText().isEmpty());
    EXPECT_EQ(editor().history().undoLabel(), "文字");
    // The glyphs are drawn in black somewhere inside the box.
    const QImage img = canvas->image().copy(20, 30, 200, 100);
    // Where the strokes fall depends on the installed font, so any one fully black pixel will do.
    // Both loops stop as soon as it is found.
    bool ink = false;
    for (int y = 0; y < img.height() && !ink; ++y)
        for (int x = 0; x < img.width() && !ink; ++x) ink = img.pixel(x, y) == qRgba(0, 0, 0, 255);
    EXPECT_TRUE(ink);
}

}  // namespace
}  // namespace tphcq::test
