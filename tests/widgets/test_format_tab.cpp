// The property window's "格式" tab: its groups, captions and lists as
// designed, and every control driven the way a user drives it, checked in
// the editor's format values, the document and the canvas pixels.
#include "widget_support.h"

#include "editing/widgets/canvas_widget.h"
#include "properties/format_settings.h"
#include "properties/widgets/property_window.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

namespace tphcq::test {
namespace {

// The two colours of the checkerboard shown while the document has no background colour. They are
// packed with qRgba so that they compare directly with what QImage::pixel returns.
const QRgb kGrey = qRgba(0xCC, 0xCC, 0xCC, 255);
const QRgb kWhite = qRgba(255, 255, 255, 255);

// Tests call startOnFormatTab() first: it fills props and page, which control() and the layout
// checks read and which are null before it.
class FormatTabTest : public WindowTest {
protected:
    PropertyWindow* props = nullptr;
    QWidget* page = nullptr;

    // Starts the editor with the property window on its "格式" tab.
    MainWindow& startOnFormatTab()
    {
        MainWindow& w = start();
        props = w.propertyWindow();
        props->tabs()->setCurrentIndex(1);
        // The tab's widget is a scroll area, so the page that holds the groups is one level
        // deeper. Positions are measured on that inner page, where scrolling does not shift them.
        // The checks here are EXPECT because an ASSERT cannot return from a function with a
        // result, so page falls back to the tab's own widget.
        auto* scroller = qobject_cast<QScrollArea*>(props->tabs()->currentWidget());
        EXPECT_NE(scroller, nullptr) << "the tab scrolls";
        page = scroller ? scroller->widget() : props->tabs()->currentWidget();
        EXPECT_EQ(props->tabs()->tabText(1), QStringLiteral("格式"));
        // Synthetic clicks and keys need a window that is really shown, so the helper returns
        // after both the page and its window are up.
        EXPECT_TRUE(waitFor([&] { return page->isVisible(); }));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(props));
        return w;
    }

    // Finds a control by object name and type together, so a control of another type also counts
    // as missing. The failure is recorded here but null is still returned; callers that use the
    // pointer must check it.
    template <class T>
    T* control(const char* name)
    {
        T* c = props->findChild<T*>(QString::fromUtf8(name));
        if (!c) ADD_FAILURE() << "no control " << name;
        return c;
    }

    QRgb canvasPixel(int x, int y) { return window->canvas()->image().pixel(x, y); }
    // The canvas is redrawn by the editor; this waits until it shows the
    // colour or the deadline passes.
    bool canvasShows(int x, int y, QRgb colour)
    {
        return waitFor([&] { return canvasPixel(x, y) == colour; });
    }
};

// Aims 6 pixels from the left edge at half height, where the tick mark is. The centre of a box
// stretched wider than its caption may lie outside the part that reacts to clicks.
void clickCheckBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

// Replaces the box's text by typing, as a user does after selecting all.
void typeInto(QLineEdit* box, const QString& text)
{
    // Ctrl+A selects the old text, so the first typed character replaces it. The keys arrive one
    // by one, so typing "12px" also passes through "1", "12" and "12p".
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // Typing an empty string would send no key at all and leave the old text selected, so clearing
    // needs a key of its own.
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        QTest::keyClicks(box, text);
}

// Opens the box's list with F4, moves to the row with the keyboard and
// chooses it with Enter.
void pickItem(QComboBox* box, int row)
{
    QTest::keyClick(box, Qt::Key_F4);
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); })) << "the list never opened";
    // Home makes the start independent of the item now chosen; row Down presses then reach the
    // target, so row 2 is Home, Down, Down. The row is checked before Enter, so a wrong item is
    // not chosen.
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < row; ++i) QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), row);
    QTest::keyClick(list, Qt::Key_Return);
    // Keys sent while the list is still open would go to it, so the helper waits for it to close.
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_TRUE(waitFor([&] { return !list->isVisible(); })) << "the list never closed";
}

// Clicks the picker and answers its colour dialog: OK with the colour, or
// Cancel when the colour is invalid.
void pickColour(ColourPicker* picker, QColor colour)
{
    bool answered = false;
    // The answer is arranged before the click, because a modal dialog keeps the click from
    // returning until it is closed. The lambda may capture locals by reference since it runs while
    // this function is still waiting.
    whenModal<QColorDialog>([&](QColorDialog* d) {
        answered = true;
        auto* buttons = d->findChild<QDialogButtonBox*>();
        QPushButton* button =
            buttons ? buttons->button(colour.isValid() ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel) : nullptr;
        if (!button) {
            ADD_FAILURE() << "the colour dialog has no OK and Cancel buttons";
            // Without a button to press the dialog must still be closed, or the click that opened
            // it would never return.
            d->reject();
            return;
        }
        // The colour is set before OK is pressed, since OK hands over the dialog's current colour.
        // For Cancel the dialog is left untouched.
        if (colour.isValid()) d->setCurrentColor(colour);
        QTest::mouseClick(button, Qt::LeftButton);
    });
    QTest::mouseClick(picker, Qt::LeftButton);
    EXPECT_TRUE(answered) << "no colour dialog";
}

QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// The caption a control shows beside it: the label that names it.
QString labelOf(QWidget* page, QWidget* control)
{
    // Relies on the buddy link between caption and control. A control no label points to gives an
    // empty string, which is what the table expects for check boxes.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->buddy() == control) return label->text();
    return {};
}

QString groupOf(QWidget* control)
{
    // Climbs from the parent upwards and stops at the innermost group box, so layout widgets in
    // between do not matter. Outside any group the result is empty.
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget())
        if (auto* g = qobject_cast<QGroupBox*>(p)) return g->title();
    return {};
}

// Walks one table row per control, in reading order, and checks its group, caption, first text and
// position. After that come the lists, the colours and the format values the tools start with.
TEST_F(FormatTabTest, TabShowsEveryGroupCaptionAndListInItsPlace)
{
    startOnFormatTab();
    struct Row {
        const char* group;
        const char* label;  // the caption beside the control; empty for check boxes
        const char* name;
        const char* text;   // a check box's caption, a box's first text
    };
    const std::vector<Row> rows = {
        {"绘画", "画笔颜色：", "颜色器_画笔色", ""},
        {"绘画", "画笔粗细：", "画笔粗细框", "1"},
        // The brush in force: outlines until the user picks the filled one.
        {"绘画", "刷子类型：", "刷子类型框", "空刷子"},
        {"文本", "字体颜色：", "颜色器_字体色", ""},
        {"文本", "文本背景：", "颜色器_字体背景", ""},
        {"文本", "字体大小：", "字体大小框", "14"},
        {"文本", "字体名称：", "组合框_字体名", "楷体"},
        {"文本", "", "选择框_加粗", "加粗"},
        {"文本", "", "选择框_斜体", "斜体"},
        {"文本", "", "选择框_下划线", "下划线"},
        {"画板", "背景颜色：", "颜色器_背景色", ""},
        {"画板", "", "选择框_无色", "无色"},
        {"画板", "画板宽度：", "画板宽框", "680"},
        {"画板", "画板高度：", "画板高框", "480"},
        {"动画设置", "层次：", "组合框1", "0"},
        // The rate's caption runs on behind its box: "帧率：[ 3 ]帧/秒".
        {"动画设置", "帧率：", "组合框_帧率", "3"},
        {"动画设置", "", "选择框_至未帧", "显示到最后帧"},
        {"动画设置", "", "选择框_循环", "循环播放"},
        {"帧属性", "", "选择框_透明", "透明"},
        {"帧属性", "重画方式：", "次数框_重画方式", "无限次"},
    };
    // Starts above and left of any point on the page, so the first row passes the order check
    // below.
    QPoint previous(-1, -1);
    // The window keeps its designed width and takes the main window's
    // height beside it; the tab scrolls, never sideways.
    EXPECT_EQ(props->width(), 250);
    EXPECT_EQ(props->frameGeometry().height(), window->frameGeometry().height());
    EXPECT_GE(page->width(), page->minimumSizeHint().width());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* c = control<QWidget>(row.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(groupOf(c), QString::fromUtf8(row.group));
        EXPECT_EQ(labelOf(page, c), QString::fromUtf8(row.label));
        const QString text = QString::fromUtf8(row.text);
        // The control's own type decides what the text column means. What is neither check box,
        // line edit nor combo box has to be a colour picker, and for that the text is not
        // compared.
        if (auto* check = qobject_cast<QCheckBox*>(c)) {
            EXPECT_EQ(check->text(), text);
            // This holds for "无色" too: it starts unchecked although the document starts without a
            // background colour.
            EXPECT_FALSE(check->isChecked());
        } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
            EXPECT_EQ(edit->text(), text);
        } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
            EXPECT_EQ(combo->currentText(), text);
        } else {
            EXPECT_NE(qobject_cast<ColourPicker*>(c), nullptr) << "a colour picker";
        }
        // Top to bottom, and left to right within a line, in table order.
        const QPoint at = c->mapTo(page, c->rect().center());
        // A control must lie lower than the one before it, or be less than 4 pixels off in height
        // and further right. After (60,100), both (180,98) and (20,130) pass, but (40,98) fails.
        EXPECT_TRUE(at.y() > previous.y() || (std::abs(at.y() - previous.y()) < 4 && at.x() > previous.x()))
            << at.x() << "," << at.y() << " after " << previous.x() << "," << previous.y();
        EXPECT_TRUE(page->rect().contains(c->mapTo(page, c->rect().bottomRight()))) << "inside the tab";
        previous = at;
    }

    QLabel* rateCaption = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->buddy() == props->frameRateBox()) rateCaption = label;
    ASSERT_NE(rateCaption, nullptr);
    EXPECT_EQ(rateCaption->toolTip(), QStringLiteral("帧率：        帧/秒"));
    // The trailing "帧/秒" has no control as its buddy to find it by, so it is looked up by its text
    // and its group.
    bool perSecond = false;
    for (QLabel* label : page->findChildren<QLabel*>())
        perSecond = perSecond || (label->text() == QStringLiteral("帧/秒") && groupOf(label) == "动画设置");
    EXPECT_TRUE(perSecond) << "the rate's caption ends behind the box";

    EXPECT_EQ(itemsOf(control<QComboBox>("刷子类型框")), (QStringList{"空刷子", "颜色刷子"}));
    // The order counts as well as the names, because other tests choose by row: row 1 is
    // "仿宋_GB2312" and row 2 is "黑体". The starting font "楷体" is the last row, distinct from
    // "楷体_GB2312".
    EXPECT_EQ(itemsOf(control<QComboBox>("组合框_字体名")),
              (QStringList{"方正姚休", "仿宋_GB2312", "黑体", "华文新魏", "华文行楷", "楷体_GB2312", "隶书", "宋体",
                           "楷体"}));
    EXPECT_EQ(itemsOf(control<QComboBox>("组合框_帧率")), (QStringList{"1", "2", "3"}));
    // The "无限次" shown at the start is not one of these four items; it gives way once the user
    // picks a row.
    EXPECT_EQ(itemsOf(control<QComboBox>("次数框_重画方式")),
              (QStringList{"没有定义", "离开", "恢复背景", "恢复前景"}));

    EXPECT_EQ(props->penColourPicker()->colour(), QColor(Qt::black));
    EXPECT_EQ(props->fontColourPicker()->colour(), QColor(Qt::black));
    EXPECT_EQ(props->textBackgroundPicker()->colour(), QColor(Qt::white));
    EXPECT_EQ(props->backgroundPicker()->colour(), QColor(Qt::white));

    // The values the tools read start as the tab shows them, the hollow
    // brush included.
    const FormatSettings& f = editor().editFormat();
    EXPECT_EQ(f.penColour, 0);
    EXPECT_EQ(f.penThickness, 1);
    EXPECT_EQ(f.brushType, kHollowBrush);
    EXPECT_EQ(f.fontColour, 0);
    EXPECT_EQ(f.textBackground, 0xFFFFFF);
    EXPECT_EQ(f.fontSize, 14);
    EXPECT_EQ(f.fontName, "楷体");
}

TEST_F(FormatTabTest, DrawingControlsSetPenAndBrush)
{
    startOnFormatTab();
    // A reference to the editor's own settings, so the checks below read the value as it stands
    // after each action.
    const FormatSettings& f = editor().editFormat();

    pickColour(props->penColourPicker(), QColor(255, 0, 0));
    // Format colours keep red in the lowest byte and blue in the highest, so pure red is 0x0000FF.
    EXPECT_EQ(f.penColour, 0x0000FF);
    EXPECT_EQ(props->penColourPicker()->colour(), QColor(255, 0, 0));
    pickColour(props->penColourPicker(), QColor());
    EXPECT_EQ(f.penColour, 0x0000FF) << "a cancelled dialog keeps the colour";
    props->choosePenColour(QColor(0x10, 0x20, 0x30));
    // The three parts differ so that a swapped order shows: red 0x10, green 0x20 and blue 0x30
    // become 0x302010.
    EXPECT_EQ(f.penColour, 0x302010);
    EXPECT_EQ(props->penColourPicker()->colour(), QColor(0x10, 0x20, 0x30));

    auto* thickness = control<QLineEdit>("画笔粗细框");
    ASSERT_NE(thickness, nullptr);
    // The number is read from the leading digits, so "12px" gives 12, while "abc" and the empty
    // text give 0. Both zero cases follow a non-zero value, which shows that the old number is not
    // kept.
    const std::vector<std::pair<QString, int>> typed = {{"5", 5}, {"abc", 0}, {"12px", 12}, {"", 0}, {"30", 30}};
    for (const auto& [text, value] : typed) {
        typeInto(thickness, text);
        EXPECT_EQ(thickness->text(), text);
        EXPECT_EQ(f.penThickness, value) << text.toStdString();
    }

    auto* brush = control<QComboBox>("刷子类型框");
    ASSERT_NE(brush, nullptr);
    ASSERT_EQ(f.brushType, kHollowBrush);
    EXPECT_EQ(brush->currentText(), QStringLiteral("空刷子"));
    pickItem(brush, 1);
    EXPECT_EQ(f.brushType, kSolidBrush);
    EXPECT_EQ(brush->currentText(), QStringLiteral("颜色刷子"));
    // Qt reports a repeated choice through activated but not through currentIndexChanged, since
    // the index stays the same. The value must still be the filled brush afterwards.
    pickItem(brush, 1);
    EXPECT_EQ(f.brushType, kSolidBrush) << "choosing the item already shown counts";
    pickItem(brush, 0);
    EXPECT_EQ(f.brushType, kHollowBrush);
    EXPECT_EQ(brush->currentText(), QStringLiteral("空刷子"));

    EXPECT_FALSE(editor().history().canUndo()) << "none of these is a change of the document";
}

TEST_F(FormatTabTest, TextAndPlaybackControlsSetTheirValues)
{
    startOnFormatTab();
    const FormatSettings& f = editor().editFormat();

    pickColour(props->fontColourPicker(), QColor(0, 0, 255));
    // Blue sits in the highest byte here, the mirror image of the usual RGB notation.
    EXPECT_EQ(f.fontColour, 0xFF0000);
    pickColour(props->textBackgroundPicker(), QColor(0, 128, 0));
    EXPECT_EQ(f.textBackground, 0x008000);
    EXPECT_EQ(props->textBackgroundPicker()->colour(), QColor(0, 128, 0));

    auto* size = control<QLineEdit>("字体大小框");
    ASSERT_NE(size, nullptr);
    typeInto(size, QStringLiteral("36"));
    EXPECT_EQ(f.fontSize, 36);
    typeInto(size, QStringLiteral("big"));
    EXPECT_EQ(f.fontSize, 0);

    auto* name = control<QComboBox>("组合框_字体名");
    ASSERT_NE(name, nullptr);
    pickItem(name, 2);
    EXPECT_EQ(f.fontName, "黑体");
    pickItem(name, 1);
    EXPECT_EQ(f.fontName, "仿宋_GB2312");

    // Pairs a check box with the setting it controls. The pointer to member lets one loop read
    // each flag as f.*value, and its const keeps the test from writing the setting.
    struct Flag {
        const char* name;
        const bool FormatSettings::*value;
    };
    const std::vector<Flag> flags = {
        {"选择框_加粗", &FormatSettings::bold},
        {"选择框_斜体", &FormatSettings::italic},
        {"选择框_下划线", &FormatSettings::underline},
        {"选择框_循环", &FormatSettings::loopPlayback},
    };
    // Each box sets its own value only: the ones after it stay off.
    for (std::size_t i = 0; i < flags.size(); ++i) {
        auto* box = control<QCheckBox>(flags[i].name);
        ASSERT_NE(box, nullptr);
        clickCheckBox(box);
        EXPECT_TRUE(box->isChecked()) << flags[i].name;
        EXPECT_TRUE(f.*flags[i].value) << flags[i].name;
        // Boxes already clicked stay on, so just the later flags are compared. At i = 1, bold and
        // italic are on while underline and loop must still be off.
        for (std::size_t j = i + 1; j < flags.size(); ++j)
            EXPECT_FALSE(f.*flags[j].value) << flags[j].name << " after " << flags[i].name;
    }
    // The loop above left all four boxes on, so one more click on each must turn its value off
    // again.
    for (const Flag& flag : flags) {
        clickCheckBox(control<QCheckBox>(flag.name));
        EXPECT_FALSE(f.*flag.value) << flag.name;
    }
    EXPECT_FALSE(editor().history().canUndo()) << "none of these is a change of the document";
}

TEST_F(FormatTabTest, BackgroundColourAppliesAtOnceAndFollowsUndo)
{
    MainWindow& w = startOnFormatTab();
    auto* none = control<QCheckBox>("选择框_无色");
    ASSERT_NE(none, nullptr);
    ColourPicker* picker = props->backgroundPicker();
    ASSERT_EQ(editor().document().backgroundColour, kNoColour);
    // Pixel (8,0) lies in the second square of the top row, which is grey. It tells the
    // checkerboard from a white background; (0,0) is white in both.
    ASSERT_TRUE(canvasShows(8, 0, kGrey)) << "checkerboard at the start";

    // Already without colour: checking changes nothing, so records nothing.
    clickCheckBox(none);
    EXPECT_TRUE(none->isChecked());
    EXPECT_FALSE(editor().history().canUndo());

    clickCheckBox(none);
    EXPECT_FALSE(none->isChecked());
    EXPECT_EQ(editor().document().backgroundColour, 0xFFFFFF) << "the picker's colour comes back";
    EXPECT_TRUE(canvasShows(8, 0, kWhite));
    EXPECT_EQ(editor().history().undoLabel(), "背景色");

    clickCheckBox(none);
    EXPECT_EQ(editor().document().backgroundColour, kNoColour);
    EXPECT_TRUE(canvasShows(8, 0, kGrey));
    // A white first square next to the grey second one proves that the checkerboard is back, not a
    // plain grey fill.
    EXPECT_EQ(canvasPixel(0, 0), kWhite);

    // A new colour unchecks "无色" and is one step.
    const int steps = editor().history().undoSteps();
    pickColour(picker, QColor(0, 0, 255));
    EXPECT_FALSE(none->isChecked());
    EXPECT_EQ(editor().document().backgroundColour, 0xFF0000);
    EXPECT_EQ(editor().history().undoSteps(), steps + 1);
    EXPECT_TRUE(canvasShows(8, 0, qRgba(0, 0, 255, 255)));
    EXPECT_EQ(canvasPixel(0, 0), qRgba(0, 0, 255, 255));

    pickColour(picker, QColor());
    EXPECT_EQ(editor().document().backgroundColour, 0xFF0000) << "a cancelled dialog applies nothing";
    EXPECT_EQ(editor().history().undoSteps(), steps + 1);

    // Undo brings the controls back with the colour.
    w.menus().undo->trigger();
    // Three steps are recorded by now: white, no colour, blue. The first undo returns to no
    // colour, the second to white.
    EXPECT_EQ(editor().document().backgroundColour, kNoColour);
    EXPECT_TRUE(none->isChecked());
    EXPECT_TRUE(canvasShows(8, 0, kGrey));
    w.menus().undo->trigger();
    EXPECT_EQ(editor().document().backgroundColour, 0xFFFFFF);
    EXPECT_FALSE(none->isChecked());
    EXPECT_EQ(picker->colour(), QColor(Qt::white));
    // Two redos replay no colour and then blue, so the controls end where they were before the
    // undos.
    w.menus().redo->trigger();
    w.menus().redo->trigger();
    EXPECT_FALSE(none->isChecked());
    EXPECT_EQ(picker->colour(), QColor(0, 0, 255));

    // Unchecking after an undo applies what the picker shows.
    w.menus().undo->trigger();
    ASSERT_TRUE(none->isChecked());
    clickCheckBox(none);
    // The undo went back to no colour but left blue in the picker, so unchecking applies 0xFF0000
    // and not the white that was in force earlier.
    EXPECT_EQ(editor().document().backgroundColour, 0xFF0000);
    EXPECT_TRUE(canvasShows(8, 0, qRgba(0, 0, 255, 255)));
}

TEST_F(FormatTabTest, FrameControlsWriteTheFrameCurrentWhenUsed)
{
    // The setting has to be in place before the editor starts, because the starting number of
    // frames comes from it.
    presetSetting("设定", "默认帧数", "5");
    MainWindow& w = startOnFormatTab();
    ASSERT_EQ(editor().frameCount(), 5);
    auto* transparent = control<QCheckBox>("选择框_透明");
    auto* redraw = control<QComboBox>("次数框_重画方式");
    ASSERT_NE(transparent, nullptr);
    ASSERT_NE(redraw, nullptr);
    // Frames are numbered from 1. The lambda returns a copy, so each call shows the document as it
    // is at that moment.
    const auto frame = [&](int n) { return at1(editor().document().frames, n); };

    editor().setCurrentFrame(4);
    clickCheckBox(transparent);
    pickItem(redraw, 2);
    EXPECT_EQ(redraw->currentText(), QStringLiteral("恢复背景"));
    // The stored redraw method equals the chosen row, so "恢复背景" in row 2 is kept as 2. Frames
    // other than 4 must still have their defaults, false and 0.
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(frame(n).transparent, n == 4) << "frame " << n;
        EXPECT_EQ(frame(n).redrawMethod, n == 4 ? 2 : 0) << "frame " << n;
    }
    EXPECT_EQ(editor().history().undoSteps(), 2);
    EXPECT_EQ(editor().history().undoLabel(), "帧属性");

    // Another frame becomes current: the controls keep the last choice.
    editor().setCurrentFrame(5);
    EXPECT_TRUE(transparent->isChecked());
    EXPECT_EQ(redraw->currentText(), QStringLiteral("恢复背景"));
    // Making a frame current writes nothing to it; the values move when a control is used.
    EXPECT_FALSE(frame(5).transparent);

    // Unchecking writes "not transparent" to frame 5, which it already is.
    clickCheckBox(transparent);
    // The count stays at 2 because a write that changes nothing is no step. The next click and the
    // pick from the list add the third and fourth.
    EXPECT_EQ(editor().history().undoSteps(), 2);
    clickCheckBox(transparent);
    pickItem(redraw, 3);
    EXPECT_TRUE(frame(5).transparent);
    EXPECT_EQ(frame(5).redrawMethod, 3);
    EXPECT_EQ(frame(4).redrawMethod, 2);

    // Two steps belong to frame 4 and two to frame 5, so four undos bring all five frames back to
    // their defaults.
    for (int i = 0; i < 4; ++i) w.menus().undo->trigger();
    for (int n = 1; n <= 5; ++n) EXPECT_TRUE(frame(n) == FrameAttributes{}) << "frame " << n;
    // Unlike the background controls, which follow undo, these keep the last choice made by hand.
    EXPECT_TRUE(transparent->isChecked()) << "undo does not move the controls";
    EXPECT_EQ(redraw->currentText(), QStringLiteral("恢复前景"));
}

}  // namespace
}  // namespace tphcq::test
