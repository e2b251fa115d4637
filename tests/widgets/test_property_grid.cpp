// The property grid on the "属性" tab, driven with the mouse and keyboard:
// a click on a value opens that row's editor over it, Enter, the colour
// dialog, the font list and the slider write into the selected element, and
// the canvas, the document and the undo history follow.
#include "widget_support.h"

#include "editing/widgets/canvas_widget.h"
#include "properties/format_settings.h"
#include "properties/widgets/property_grid_widget.h"
#include "properties/widgets/property_window.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>

#include <string>

namespace tphcq::test {
namespace {

// Full alpha is part of the value, so a comparison with a canvas pixel holds only where the
// picture is drawn opaque and unmixed.
const QRgb kRed = qRgba(255, 0, 0, 255);

// The two pointers stay null until startWithPicture() has run, so each test calls it before it
// clicks on the grid or reads a row. They point at widgets of the running editor window and own
// nothing.
class PropertyGridTest : public WindowTest {
protected:
    PropertyWindow* props = nullptr;
    PropertyGridWidget* grid = nullptr;

    // The editor with a red 100 x 50 picture at (0, 0), added through the
    // menu, and the property window on its "属性" tab.
    MainWindow& startWithPicture()
    {
        MainWindow& w = start();
        // The answer is put in place before the menu action is triggered, because the action needs
        // a file name while it runs. The colour is given as blue, green, red, alpha, so {0, 0,
        // 255, 255} is the opaque red that kRed compares against.
        ui.fileAnswers = {writePicture(dir.file("red.png"), solidPicture(100, 50, {0, 0, 255, 255}))};
        w.menus().addPicture->trigger();
        props = w.propertyWindow();
        props->tabs()->setCurrentIndex(0);
        grid = props->propertyGrid();
        EXPECT_EQ(grid->objectName(), QStringLiteral("画板_属性"));
        EXPECT_EQ(props->tabs()->currentWidget(), grid);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(props));
        EXPECT_TRUE(waitFor([&] { return grid->isVisible(); }));
        return w;
    }

    // A hand-made element put on top and selected.
    void addAndSelect(const Element& e)
    {
        // The element's number is known only inside the edit, so the callback hands it out through
        // index. Selecting comes after the change, when the element is part of the document.
        int index = 0;
        editor().change("摆放", [&](Document& d) { index = d.appendElement(e); });
        editor().select(index);
    }

    // Rows count from 1. The geometry checked below puts rows 20 pixels apart, so row 8 gives y =
    // 7 * 20 + 10 = 150, the middle of the row. The column line is at x = 80, so x = 150 falls on
    // the value and x = 20 on the label.
    static QPoint valueOf(int row) { return {150, (row - 1) * kGridRowHeight + 10}; }
    static QPoint labelOf(int row) { return {20, (row - 1) * kGridRowHeight + 10}; }
    void click(QPoint at) { QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, at); }
    // Options count from 1 as well. Most rows are read through their first option; the
    // transparency row has its number in option 3.
    std::string shown(int row, int option = 1) const { return rowOption(grid->grid().row(row), option); }
    // Element numbers start at 1, so the count is also the number of the topmost element. The
    // document must hold at least one element when this is called.
    const Element& top() const { return window->editor().document().element(window->editor().document().elementCount()); }
    // This reads the canvas's rendered image, which can lag behind an edit. Tests therefore wrap
    // the comparison in waitFor() after a change instead of checking it once.
    QRgb canvasPixel(int x, int y) const { return window->canvas()->image().pixel(x, y); }
    QRgb gridPixel(int x, int y) const { return grid->backBuffer().pixel(x, y); }
};

// The numbers have to agree with each other: the region's corners are inclusive, so 50 pixels from
// 300 end at 349, and the points are relative to the position, running from 0 to 49. The base
// points are copied after the points are set.
Element line()
{
    Element e = newElement();
    e.kind = ElementKind::Line;
    e.subkind = 2;
    e.name = "直线2";
    e.firstFrame = e.lastFrame = 1;
    FrameState& s = e.frames.front();
    s.position = {300, 300};
    s.size = {50, 50};
    s.region = {{300, 300}, {349, 349}};
    s.points = {{0, 0}, {49, 49}};
    s.basePoints = s.points;
    s.foreColour = 0x00FF00;
    s.thickness = 2;
    return e;
}

// Place, size, points and foreground colour come from line(), so only what makes it a text is set
// here. The font name is what the font row's combo box is expected to show when it opens.
Element text()
{
    Element e = line();
    e.kind = ElementKind::Text;
    e.subkind = 0;
    e.name = "文本3";
    FrameState& s = e.frames.front();
    s.text = "你好";
    s.fontName = "宋体";
    s.backColour = 0xFFFFFF;
    return e;
}

// Answers the picker's colour dialog with the colour.
void pickColour(ColourPicker* picker, QColor colour)
{
    // The handler is registered before the click, because the dialog is answered while the click
    // is still being handled. That is why answered can be checked directly after the click
    // returns.
    bool answered = false;
    whenModal<QColorDialog>([&](QColorDialog* d) {
        answered = true;
        d->setCurrentColor(colour);
        auto* buttons = d->findChild<QDialogButtonBox*>();
        QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        // Without an OK button the dialog is rejected, so the test fails with a message instead of
        // waiting in the modal dialog.
        if (!ok) {
            ADD_FAILURE() << "the colour dialog has no OK button";
            d->reject();
            return;
        }
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(picker, Qt::LeftButton);
    EXPECT_TRUE(answered) << "no colour dialog";
}

TEST_F(PropertyGridTest, SelectingOnTheCanvasFillsTheGrid)
{
    MainWindow& w = startWithPicture();
    EXPECT_TRUE(grid->grid().rows.empty()) << "nothing selected yet";
    QTest::mouseClick(w.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(editor().selectedIndex(), 1);
    ASSERT_EQ(grid->grid().rows.size(), 12u);
    EXPECT_EQ(grid->grid().row(1).name, "名称");
    EXPECT_EQ(shown(1), top().name);
    EXPECT_EQ(shown(4), "100");
    EXPECT_EQ(shown(8, 3), "0") << "transparency";
    // The sample points sit near the right and lower edge of a cell, away from the label's text,
    // so font rendering does not affect the colour read.
    EXPECT_EQ(gridPixel(78, 17), qRgb(0xC0, 0xC0, 0xC0)) << "label cells are light grey";
    EXPECT_EQ(gridPixel(80, 100), qRgb(0x80, 0x80, 0x80)) << "the column line";
    EXPECT_EQ(gridPixel(150, 20), qRgb(0x80, 0x80, 0x80)) << "the line between rows 1 and 2";

    // Moving the picture on the canvas shows its new place.
    QTest::mousePress(w.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The drag goes from (10, 10) to (30, 15), a shift of 20 and 5. The picture began at (0, 0),
    // so these are also its new left and top.
    QTest::mouseMove(w.canvas(), QPoint(30, 15));
    QTest::mouseRelease(w.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 15));
    EXPECT_EQ(shown(2), "20");
    EXPECT_EQ(shown(3), "5");
}

TEST_F(PropertyGridTest, AClickOnAValueOpensItsEditorOverIt)
{
    MainWindow& w = startWithPicture();
    QTest::mouseClick(w.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    const int right = grid->width();

    click(valueOf(2));
    QLineEdit* edit = grid->editBox();
    EXPECT_EQ(edit->objectName(), QStringLiteral("编辑框_输入"));
    ASSERT_TRUE(edit->isVisible());
    // Row 2 starts at y = 20; the editor begins one pixel lower and is 19 high, which leaves the
    // line between the rows uncovered. The same rule gives 41 for row 3 and 141 for row 8.
    EXPECT_EQ(edit->geometry(), QRect(84, 21, right - 81, 19));
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("0")) << "typing replaces the value";
    EXPECT_EQ(grid->grid().currentRow, 2);
    EXPECT_EQ(gridPixel(78, 37), qRgb(0, 0, 0)) << "the current row's label is black";
    EXPECT_EQ(gridPixel(78, 17), qRgb(0xC0, 0xC0, 0xC0));

    click(valueOf(8));
    QSlider* slider = grid->slider();
    EXPECT_EQ(slider->objectName(), QStringLiteral("滑块条_滑块"));
    EXPECT_FALSE(edit->isVisible()) << "another kind of editor closes the edit box";
    EXPECT_TRUE(edit->text().isEmpty());
    ASSERT_TRUE(slider->isVisible());
    EXPECT_EQ(slider->geometry(), QRect(105, 141, right - 81 - 26, 17));
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 510);
    // The slider cannot start below 0, so its value is the transparency plus 255: 0 stands for
    // -255, 255 for 0 and 510 for 255.
    EXPECT_EQ(slider->value(), 255) << "transparency 0 sits in the middle";

    // Row 1 becomes current while the slider of row 8 stays open, so the current row and the row
    // being edited may differ.
    click(labelOf(1));
    EXPECT_EQ(grid->grid().currentRow, 1);
    EXPECT_TRUE(slider->isVisible()) << "a label click opens and closes nothing";

    click(valueOf(3));
    EXPECT_FALSE(slider->isVisible());
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->geometry(), QRect(84, 41, right - 81, 19));
    // With 12 rows of 20 pixels the last one ends at y = 240; this click lands at 270. It clears
    // the current row and closes the open editor.
    click(QPoint(20, 12 * kGridRowHeight + 30));
    EXPECT_EQ(grid->grid().currentRow, 0) << "below the rows";
    EXPECT_FALSE(edit->isVisible());

    addAndSelect(line());
    ASSERT_EQ(grid->grid().row(8).name, "颜色");
    EXPECT_EQ(gridPixel(100, 150), qRgb(0, 255, 0)) << "the colour row shows its colour";
    click(valueOf(8));
    ColourPicker* picker = grid->colourPicker();
    EXPECT_EQ(picker->objectName(), QStringLiteral("颜色选择器_颜色"));
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->geometry(), QRect(84, 141, right - 81, 19));
    EXPECT_EQ(picker->colour(), QColor(0, 255, 0));

    addAndSelect(text());
    EXPECT_FALSE(picker->isVisible()) << "a new selection closes the editors";
    // A text has its font in row 9, directly after the colour row that the line was opened at.
    click(valueOf(9));
    QComboBox* combo = grid->comboBox();
    EXPECT_EQ(combo->objectName(), QStringLiteral("组合框_列"));
    ASSERT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->geometry(), QRect(81, 161, right - 81, 19));
    EXPECT_EQ(combo->currentText(), QStringLiteral("宋体"));
}

TEST_F(PropertyGridTest, EnterWritesTheValueAndTheCanvasFollows)
{
    MainWindow& w = startWithPicture();
    QTest::mouseClick(w.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    const int steps = editor().history().undoSteps();

    click(valueOf(2));
    // The click selected the whole old value, so the typed digits replace the 0 rather than
    // joining it.
    QTest::keyClicks(grid->editBox(), QStringLiteral("300"));
    QTest::keyClick(grid->editBox(), Qt::Key_Return);
    EXPECT_EQ(top().frames.front().position.x, 300);
    EXPECT_EQ(editor().history().undoSteps(), steps + 1);
    EXPECT_EQ(editor().history().undoLabel(), "修改属性：左边");
    EXPECT_FALSE(grid->editBox()->isVisible());
    EXPECT_EQ(grid->grid().currentRow, 0);
    EXPECT_EQ(shown(2), "300");
    // The picture is 100 wide and now covers x from 300 to 399, so x = 310 is inside it and the
    // old spot at x = 10 is not.
    EXPECT_TRUE(waitFor([&] { return canvasPixel(310, 10) == kRed; })) << "the picture shows at its new place";
    EXPECT_NE(canvasPixel(10, 10), kRed);

    click(valueOf(1));
    // Chinese arrives from the input method, not as key presses.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("主角"));
    QApplication::sendEvent(grid->editBox(), &typed);
    QTest::keyClick(grid->editBox(), Qt::Key_Enter);
    EXPECT_EQ(top().name, "主角");
    EXPECT_EQ(shown(1), "主角");

    // The steps come back in reverse order: the first undo restores the name, the second the left
    // edge. Both must run before the position is 0 again.
    w.menus().undo->trigger();
    w.menus().undo->trigger();
    EXPECT_EQ(top().frames.front().position.x, 0);
    EXPECT_EQ(shown(2), "0") << "the grid follows the undo";
    EXPECT_EQ(shown(1), top().name);
    EXPECT_TRUE(waitFor([&] { return canvasPixel(10, 10) == kRed; }));
}

TEST_F(PropertyGridTest, ASliderDragIsOneUndoStep)
{
    MainWindow& w = startWithPicture();
    QTest::mouseClick(w.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    const int steps = editor().history().undoSteps();
    click(valueOf(8));
    QSlider* slider = grid->slider();
    ASSERT_TRUE(slider->isVisible());

    // The handle is at the middle because 255 is halfway between 0 and 510. Pressing elsewhere
    // would miss it, and the moves would not drag.
    const QPoint handle(slider->width() / 2, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, handle);
    ASSERT_TRUE(slider->isSliderDown()) << "the press caught the handle";
    for (int dx = 5; dx <= 40; dx += 5) QTest::mouseMove(slider, handle + QPoint(dx, 0));
    // The value is read back from the slider rather than computed from the 40 pixels, since how
    // far a pixel goes depends on the slider's width and style.
    const int transparency = slider->value() - 255;
    ASSERT_GT(transparency, 0);
    EXPECT_EQ(top().frames.front().transparency, transparency) << "the drag shows as it goes";
    EXPECT_EQ(editor().history().undoSteps(), steps) << "nothing recorded before the release";
    // The release is at the same point as the last move, so it ends the drag without changing the
    // value.
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, handle + QPoint(40, 0));

    EXPECT_EQ(top().frames.front().transparency, transparency);
    EXPECT_EQ(editor().history().undoSteps(), steps + 1);
    EXPECT_EQ(editor().history().undoLabel(), "修改属性：透明度");
    EXPECT_TRUE(slider->isVisible()) << "the slider stays open after the drag";
    EXPECT_EQ(shown(8, 3), std::to_string(transparency));
    EXPECT_TRUE(waitFor([&] { return canvasPixel(10, 10) != kRed; })) << "the picture shows more transparent";

    w.menus().undo->trigger();
    EXPECT_EQ(top().frames.front().transparency, 0);
    EXPECT_EQ(shown(8, 3), "0");
    EXPECT_TRUE(waitFor([&] { return canvasPixel(10, 10) == kRed; }));
}

TEST_F(PropertyGridTest, AColourFromTheDialogIsOneStepAndThePickerStaysOpen)
{
    startWithPicture();
    addAndSelect(line());
    const int steps = editor().history().undoSteps();
    click(valueOf(8));
    ColourPicker* picker = grid->colourPicker();
    ASSERT_TRUE(picker->isVisible());
    // The three channels differ, so a mix-up of red and blue between dialog, element and picker
    // would fail the checks.
    pickColour(picker, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(top().frames.front().foreColour, colourFromRgb(0x10, 0x20, 0x30));
    EXPECT_EQ(editor().history().undoSteps(), steps + 1);
    EXPECT_EQ(editor().history().undoLabel(), "修改属性：颜色");
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->colour(), QColor(0x10, 0x20, 0x30));
}

TEST_F(PropertyGridTest, TheFontListIsTheFormatTabsAndAChoiceIsWritten)
{
    startWithPicture();
    addAndSelect(text());
    auto* fonts = props->findChild<QComboBox*>(QStringLiteral("组合框_字体名"));
    ASSERT_NE(fonts, nullptr);
    click(valueOf(9));
    QComboBox* combo = grid->comboBox();
    ASSERT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->count(), 0) << "the list is filled when it drops down";

    QTest::keyClick(combo, Qt::Key_F4);
    QAbstractItemView* list = combo->view();
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
    ASSERT_EQ(combo->count(), fonts->count());
    for (int i = 0; i < fonts->count(); ++i) EXPECT_EQ(combo->itemText(i), fonts->itemText(i));
    // Filling the list must not disturb the current text, or merely dropping it down would change
    // the font on display.
    EXPECT_EQ(combo->currentText(), QStringLiteral("宋体"));

    const int steps = editor().history().undoSteps();
    // The position depends on the fonts offered, so it is looked up. Home goes to the first entry,
    // and as many Down presses as the index reach the wanted one: index 3 takes three.
    const int heiti = fonts->findText(QStringLiteral("黑体"));
    ASSERT_GE(heiti, 0);
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < heiti; ++i) QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !list->isVisible(); }));
    EXPECT_EQ(top().frames.front().fontName, "黑体");
    EXPECT_EQ(editor().history().undoSteps(), steps + 1);
    EXPECT_EQ(editor().history().undoLabel(), "修改属性：字体");
    EXPECT_FALSE(combo->isVisible());
    EXPECT_EQ(shown(9), "黑体");
}

TEST_F(PropertyGridTest, TheGridEmptiesWhenNothingIsSelected)
{
    MainWindow& w = startWithPicture();
    QTest::mouseClick(w.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(grid->grid().rows.size(), 12u);
    click(valueOf(2));
    ASSERT_TRUE(grid->editBox()->isVisible());
    // Choosing a drawing tool clears the selection.
    w.menus().toolButtons[4]->trigger();
    ASSERT_EQ(editor().selectedIndex(), 0);
    EXPECT_TRUE(grid->grid().rows.empty());
    EXPECT_FALSE(grid->editBox()->isVisible());

    // Deleted: nothing is left to edit either.
    w.menus().toolButtons[0]->trigger();
    // With the first tool active a click on the canvas selects again, which the refilled rows
    // confirm before the element is deleted.
    QTest::mouseClick(w.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(grid->grid().rows.size(), 12u);
    QTest::keyClick(w.canvas(), Qt::Key_Delete);
    ASSERT_EQ(editor().document().elementCount(), 0);
    ASSERT_EQ(editor().selectedIndex(), 0);
    EXPECT_TRUE(grid->grid().rows.empty());
}

TEST_F(PropertyGridTest, HidingTheWindowClosesTheEditor)
{
    MainWindow& w = startWithPicture();
    QTest::mouseClick(w.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    click(valueOf(8));
    ASSERT_FALSE(grid->slider()->isHidden());
    props->hide();
    props->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(props));
    // A child of a hidden window is not visible in any case and would reappear with it. isHidden()
    // is true only if the slider itself was hidden, so it shows that the editor was closed and did
    // not return with the window.
    EXPECT_TRUE(grid->slider()->isHidden());
}

}  // namespace
}  // namespace tphcq::test
