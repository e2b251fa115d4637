// The main window: menu tree, toolbars, status bar, layout on resize, the
// property window toggle, context menus, and the commands reached from menus
// and toolbar buttons.
#include "export/export_commands.h"
#include "widget_support.h"

#include "animation/frame_list.h"
#include "animation/widgets/timeline_area.h"
#include "editing/widgets/canvas_widget.h"
#include "export/widgets/export_window.h"
#include "properties/widgets/property_window.h"

#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <opencv2/imgcodecs.hpp>

namespace tphcq::test {
namespace {

// A menu as one line: item texts joined by "|", "-" for separators, "!" in
// front of disabled items.
std::string describe(const QMenu* menu)
{
    // The bar goes in front of every item but the first, so the line has no bar at either end. A
    // separator between two items reads "|-|".
    std::string line;
    for (const QAction* a : menu->actions()) {
        if (!line.empty()) line += "|";
        if (a->isSeparator()) {
            line += "-";
            // Separators skip the enabled check, so they are never marked with "!".
            continue;
        }
        if (!a->isEnabled()) line += "!";
        line += a->text().toStdString();
    }
    return line;
}

// A button's caption: the action's text without its menu accelerator, as
// a shared menu item has one ("生成动画(&B)").
std::string caption(const QAction* a)
{
    QString text = a->text();
    // The pattern is tied to the end of the text and takes one character after the "&". Captions
    // without an accelerator pass through unchanged.
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    return text.toStdString();
}

// A toolbar the same way, by caption.
std::string describe(const QToolBar* bar)
{
    // Uses caption() where the menu version keeps the raw text, because an action shared with the
    // menu bar carries its accelerator along.
    std::string line;
    for (const QAction* a : bar->actions()) {
        if (!line.empty()) line += "|";
        if (a->isSeparator()) {
            line += "-";
            continue;
        }
        if (!a->isEnabled()) line += "!";
        line += caption(a);
    }
    return line;
}

using MainWindowTest = WindowTest;

// Compares each menu with one line of text, so a moved item, a lost separator or a changed enabled
// state shows up in a single comparison.
TEST_F(MainWindowTest, MenuTreeHasItsTextsSeparatorsAndEnabledStates)
{
    MainWindow& w = start();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"文件(&W)", "打开背景|添加图片|添加多张图片|打开视频|-|合成保存|生成动画(&B)|-|保存草稿|打开草稿|-|退出(&X)"},
        {"编辑(&B)", "!撤销(&U)|!重做(&R)|-|删除|上移一层|下移一层|清除"},
        {"动画(&D)",
         "添加帧(&T)|添加指定帧数…|插入帧(&C)|删除帧(&S)|全部删除(&Q)|复制帧|-|创建位移补间(&Y)|创建大小补间(&D)|-|"
         "显示前后帧"},
        {"设置(&S)", "系统设置"},
        {"工具(&G)", "属性面板(&B)|背景色去除"},
        {"帮助(&H)", "关于|帮助文档"},
    };
    const QList<QAction*> menus = w.menuBar()->actions();
    // The number of menus is asserted first, because the loop and the checks after it index the
    // list without testing.
    ASSERT_EQ(menus.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QAction* top = menus[static_cast<qsizetype>(i)];
        EXPECT_EQ(top->text().toStdString(), expected[i].first);
        ASSERT_NE(top->menu(), nullptr);
        EXPECT_EQ(describe(top->menu()), expected[i].second) << expected[i].first;
    }
    // The context menus are the menu bar's own submenus.
    EXPECT_EQ(w.menus().editMenu, menus[1]->menu());
    EXPECT_EQ(w.menus().animationMenu, menus[2]->menu());
}

TEST_F(MainWindowTest, ToolbarsHoldTheirButtonsInPosition)
{
    MainWindow& w = start();
    EXPECT_EQ(describe(w.menus().toolbar1),
              "打开背景|合成保存|生成动画|添加图片|-|上移一层|下移一层|-|播放|!停止|!暂停");
    EXPECT_EQ(describe(w.menus().toolbar2), "选择|文字|画线|直线|矩形|椭圆|多边|箭头|剪切|-|清空|删除");

    // Every button shows a picture; the tool buttons show their captions too.
    for (const QToolBar* bar : {w.menus().toolbar1, w.menus().toolbar2}) {
        // Starts left of the bar and is reset for each toolbar. Separators take part in the order
        // check too, since they have widgets of their own, but they need no icon.
        int lastX = -1;
        for (QAction* a : bar->actions()) {
            QWidget* button = bar->widgetForAction(a);
            ASSERT_NE(button, nullptr);
            EXPECT_GT(button->x(), lastX) << "buttons run left to right in order";
            lastX = button->x();
            if (a->isSeparator()) continue;
            EXPECT_FALSE(a->icon().isNull()) << a->toolTip().toStdString();
        }
    }
    const QList<QAction*> tools = w.menus().toolbar2->actions();
    // The nine tools stand before the separator. Their text has to equal the caption, which means
    // that none of them carries a menu accelerator.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(tools[i]->text().toStdString(), caption(tools[i]));
    auto* selectButton = qobject_cast<QToolButton*>(w.menus().toolbar2->widgetForAction(tools[0]));
    ASSERT_NE(selectButton, nullptr);
    EXPECT_EQ(selectButton->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_TRUE(tools[0]->isChecked());
    EXPECT_EQ(editor().editing().currentTool, 0);
    // Position and tool number are not the same thing: the ninth button, index 8, stands for tool
    // 9, while the first stands for tool 0.
    EXPECT_EQ(toolForButton(8), 9) << "the crop button chooses tool 9";
}

TEST_F(MainWindowTest, StartsWithCaptionStatusPartsAndPropertyWindowBeside)
{
    MainWindow& w = start();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("朔岚图像合成"));
    EXPECT_EQ(w.size(), QSize(992, 741));
    // The frame parts name the frames from the start.
    EXPECT_EQ(w.statusText(0), QStringLiteral("当前帧：1"));
    // The expected text is built from the editor's own strip state, so this checks that the status
    // bar is in step with it and not the wording.
    EXPECT_EQ(w.statusText(1).toStdString(), selectedFramesText(editor().strip(), editor().frameCount()));
    EXPECT_EQ(w.statusText(2), QString());
    w.setStatusText(2, QStringLiteral("播放到：3"));
    EXPECT_EQ(w.statusText(2), QStringLiteral("播放到：3"));

    PropertyWindow* props = w.propertyWindow();
    EXPECT_EQ(props->windowTitle(), QStringLiteral("属性设置"));
    EXPECT_EQ(props->parentWidget(), &w);
    EXPECT_TRUE(props->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(props->isModal());
    QStringList tabs;
    for (int i = 0; i < props->tabs()->count(); ++i) tabs << props->tabs()->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"属性", "格式", "文件", "录制"}));
    EXPECT_TRUE(w.menus().propertyPanel->isChecked());
    // The test screen is narrower than the designed main window: no room
    // beside it, so the window lies over its right edge, whole on the
    // screen (beside it where there is room: see the toggle's cases).
    const QRect screen = w.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(props->frameGeometry()))
        << props->frameGeometry().x() << "," << props->frameGeometry().y();
    EXPECT_EQ(props->frameGeometry().y(), w.frameGeometry().y());
    // As tall as the main window: the format tab's last controls show
    // without scrolling.
    EXPECT_EQ(props->frameGeometry().height(), w.frameGeometry().height());
    props->tabs()->setCurrentIndex(1);
    // Lets the layout of the newly chosen tab settle before its geometry is read.
    QApplication::processEvents();
    for (const char* name : {"选择框_至未帧", "选择框_循环"}) {
        const QWidget* box = props->findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(box, nullptr) << name;
        // The visible region is clipped by the scroll area around the control, so it equals the
        // full rectangle just when no part is scrolled away.
        EXPECT_EQ(box->visibleRegion().boundingRect(), box->rect()) << name << " is not wholly in view";
    }
}

TEST_F(MainWindowTest, NarrowerWindowShrinksTheStripWhileTheCanvasStays)
{
    MainWindow& w = start();
    TimelineArea* area = w.timeline();
    // Place, size and top edge are noted before the first resize, so every width is compared with
    // the starting layout and small shifts cannot add up.
    const QPoint canvasPlace = w.canvas()->mapTo(&w, QPoint(0, 0));
    const QSize canvasSize = w.canvas()->size();
    const int areaTop = area->y();
    // The widths go down, up and down again, so growing is covered as well as shrinking.
    for (int width : {700, 1200, 400}) {
        w.resize(width, 741);
        ASSERT_TRUE(waitFor([&] { return w.centralWidget()->width() == width; })) << width;
        const int client = w.centralWidget()->width();
        // The borders take 2, 3 and 1 pixels in turn. At width 700 the area is 698 wide, the
        // picture box 695 and the strip 694.
        EXPECT_EQ(area->width(), client - 2) << width;
        EXPECT_EQ(area->pictureBox()->width(), client - 2 - 3) << width;
        EXPECT_EQ(area->strip()->width(), client - 2 - 3 - 1) << width;
        EXPECT_EQ(area->scrollBar()->width(), area->strip()->width()) << width;
        // The back buffer has to be remade with the strip; one of the old width would leave part
        // of it unpainted or cut off.
        EXPECT_EQ(area->strip()->backBuffer().width(), area->strip()->width()) << width;
        EXPECT_EQ(area->strip()->height(), 20);
        EXPECT_EQ(area->y(), areaTop) << "the height did not change, so nothing moves down";
        EXPECT_EQ(w.canvas()->mapTo(&w, QPoint(0, 0)), canvasPlace) << width;
        EXPECT_EQ(w.canvas()->size(), canvasSize) << width;
    }
}

TEST_F(MainWindowTest, PropertyPanelToggleBringsTheWindowBackBesideTheMainWindow)
{
    MainWindow& w = start();
    PropertyWindow* props = w.propertyWindow();
    QAction* item = w.menus().propertyPanel;
    // Room for the window to the left of the main window.
    w.setGeometry(300, 40, 400, 300);
    // The property window is 250 wide, so from x = 250 on it fits to the left of the main window.
    ASSERT_TRUE(waitFor([&] { return w.frameGeometry().x() >= 250; }));
    // The window is first moved away, so that its return to the main window's side can be seen.
    props->move(500, 400);
    ASSERT_TRUE(waitFor([&] { return props->frameGeometry().topLeft() == QPoint(500, 400); }));

    item->trigger();
    EXPECT_FALSE(props->isVisible());
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(props->isVisible());
    EXPECT_TRUE(item->isChecked());
    // The right edge of one frame touches the left edge of the other. The sum x + width is used
    // because QRect::right() is one pixel less.
    ASSERT_TRUE(waitFor([&] {
        return props->frameGeometry().x() + props->frameGeometry().width() == w.frameGeometry().x() &&
               props->frameGeometry().y() == w.frameGeometry().y();
    })) << "property window at " << props->frameGeometry().x() << "," << props->frameGeometry().y();
}

// Wherever the main window is, the item brings the property window back
// whole on the screen: to the left of the main window as designed, to the
// right where the left has no room, and over the main window's right edge
// when it fills the screen (maximised) or leaves no room on either side.
TEST_F(MainWindowTest, PropertyPanelToggleKeepsTheWindowOnTheScreen)
{
    MainWindow& w = start();
    PropertyWindow* props = w.propertyWindow();
    QAction* item = w.menus().propertyPanel;
    const QRect screen = w.screen()->availableGeometry();
    const int width = props->frameGeometry().width();
    // With a property window 250 wide this asks for a screen of more than 600 pixels.
    ASSERT_LT(2 * width + 100, screen.width()) << "the cases below need a screen wider than this";
    // Left and Right mean that the frames touch without overlap. OverRightEdge means that the
    // right edges coincide, so the property window covers part of the main window.
    enum class Expect { Left, Right, OverRightEdge };
    struct Case {
        const char* name;
        QRect geometry;  // empty: maximised
        Expect expect;
    };
    // The fourth case leaves half a property window free on each side. On a screen 1000 wide with
    // a window 250 wide, the main window is 750 wide at 125, with 125 left over to the right.
    const Case cases[] = {
        {"maximised", QRect(), Expect::OverRightEdge},
        {"room on the left", QRect(screen.left() + width + 40, screen.top() + 30, 400, 400), Expect::Left},
        {"at the screen's left edge", QRect(screen.left() + 10, screen.top() + 30, 400, 400), Expect::Right},
        {"no room on either side", QRect(screen.left() + width / 2, screen.top() + 30, screen.width() - width, 400),
         Expect::OverRightEdge},
        {"reaching past the screen's right edge", QRect(screen.left() + 60, screen.top(), screen.width(), 400),
         Expect::OverRightEdge},
    };
    for (const Case& c : cases) {
        if (c.geometry.isEmpty()) {
            w.showMaximized();
            ASSERT_TRUE(waitFor([&] { return w.isMaximized() && screen.contains(w.frameGeometry()); })) << c.name;
        } else {
            // An earlier case may have left the window maximised, so it is restored before it is
            // given a geometry. The toggle reads the main window's place, so that place must have
            // settled first.
            w.showNormal();
            w.setGeometry(c.geometry);
            ASSERT_TRUE(waitFor([&] { return !w.isMaximized() && w.geometry() == c.geometry; }))
                << c.name << ": main window at " << w.geometry().x() << "," << w.geometry().y() << " "
                << w.geometry().width() << "x" << w.geometry().height();
        }
        // The first trigger hides and the second shows. Each case leaves the window visible, which
        // is what the next one starts from.
        item->trigger();
        ASSERT_FALSE(props->isVisible()) << c.name;
        item->trigger();
        ASSERT_TRUE(props->isVisible()) << c.name;
        QApplication::processEvents();
        const QRect main = w.frameGeometry();
        const QRect got = props->frameGeometry();
        EXPECT_TRUE(screen.contains(got)) << c.name << ": at " << got.x() << "," << got.y() << " " << got.width()
                                          << "x" << got.height();
        switch (c.expect) {
        case Expect::Left: EXPECT_EQ(got.x() + got.width(), main.x()) << c.name; break;
        case Expect::Right: EXPECT_EQ(got.x(), main.x() + main.width()) << c.name; break;
        case Expect::OverRightEdge:
            // The nearer of the two right edges counts. With a screen 1000 wide and a main window
            // reaching to 1060, the property window ends at 1000.
            EXPECT_EQ(got.x() + got.width(), std::min(main.x() + main.width(), screen.x() + screen.width()))
                << c.name;
            break;
        }
        // The tops are level unless the main window starts above the usable screen; then the
        // screen's top is taken.
        EXPECT_EQ(got.y(), std::max(main.y(), screen.y())) << c.name;
    }
}

TEST_F(MainWindowTest, ClosingThePropertyWindowOnlyHidesIt)
{
    MainWindow& w = start();
    PropertyWindow* props = w.propertyWindow();
    // A QPointer turns null when its object is deleted, so it tells a hidden window from a
    // destroyed one without touching freed memory.
    QPointer<PropertyWindow> alive(props);
    props->close();
    ASSERT_TRUE(alive);
    EXPECT_FALSE(props->isVisible());
    // If the item stayed checked, the next click would merely uncheck it and the window would need
    // a second click to come back.
    EXPECT_FALSE(w.menus().propertyPanel->isChecked()) << "one click of the item shows it again";
    w.menus().propertyPanel->trigger();
    EXPECT_TRUE(props->isVisible());
}

TEST_F(MainWindowTest, RightButtonReleasePopsUpTheEditAndAnimationMenus)
{
    MainWindow& w = start();
    const MainMenus& m = w.menus();
    // A release without a press is enough, because the menu opens when the button comes up.
    QTest::mouseRelease(w.canvas(), Qt::RightButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitFor([&] { return m.editMenu->isVisible(); }));
    EXPECT_FALSE(m.animationMenu->isVisible());
    // An open pop-up takes the mouse and would disturb the next step, so it is closed first.
    m.editMenu->hide();

    QTest::mouseRelease(w.canvas(), Qt::LeftButton, {}, QPoint(20, 20));
    // A menu that must not appear cannot be waited for, so the pending events are handled once and
    // then the state is checked.
    QApplication::processEvents();
    EXPECT_FALSE(m.editMenu->isVisible()) << "only the right button opens it";

    QTest::mouseRelease(w.timeline()->strip(), Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_TRUE(waitFor([&] { return m.animationMenu->isVisible(); }));
    EXPECT_FALSE(m.editMenu->isVisible());
    m.animationMenu->hide();
}

TEST_F(MainWindowTest, MakeAnimationNeedsTwoFramesFromMenuAndToolbar)
{
    MainWindow& w = start();
    ASSERT_EQ(editor().frameCount(), 1);
    w.menus().makeAnimation->trigger();
    // Index 2 is "生成动画" on the first toolbar. Together with the menu item this makes two messages,
    // one per trigger.
    w.menus().toolbar1->actions()[2]->trigger();
    ASSERT_EQ(ui.messages.size(), 2u);
    for (const ShownMessage& m : ui.messages) {
        EXPECT_EQ(m.text, "最少添加2帧才能生成动画");
        EXPECT_EQ(m.title, "提示：");
        EXPECT_EQ(m.icon, MessageIcon::Information);
    }

    ui.messages.clear();
    // One more frame reaches the minimum of two, so the same command must now open its window.
    editor().change("测试", [](Document& d) { d.appendFrame(); });
    bool opened = false;
    // Registered before the trigger, because the export window is modal and the trigger returns
    // after it has closed. The title is noted first, then Cancel ends the dialog.
    whenModal<ExportWindow>([&](ExportWindow* window) {
        opened = window->windowTitle() == QStringLiteral("生成动画");
        window->cancelButton()->click();
    });
    w.menus().makeAnimation->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MainWindowTest, HelpWithoutHelpFileSaysSo)
{
    MainWindow& w = start();
    // A precondition: with a help file in the test folder the command would have no reason to show
    // the message.
    ASSERT_FALSE(fileExists(dir.file("help.chm")));
    w.menus().helpDocument->trigger();
    ASSERT_EQ(ui.texts(), std::vector<std::string>{"没找到帮助文档！"});
}

TEST_F(MainWindowTest, PictureCommandsRunFromMenuAndToolbar)
{
    MainWindow& w = start();
    // The picture colours are given as blue, green, red, alpha, so this background is red and the
    // picture below it blue. QImage pixels are read as red, green, blue.
    const std::string background = writePicture(dir.file("bg.png"), solidPicture(120, 90, {0, 0, 255, 255}));
    const std::string picture = writePicture(dir.file("pic.png"), solidPicture(30, 20, {255, 0, 0, 255}));

    ui.fileAnswers = {background};
    w.menus().toolbar1->actions()[0]->trigger();
    // The canvas takes the size of the background, and the size boxes of the property window
    // follow it.
    EXPECT_EQ(w.canvas()->size(), QSize(120, 90));
    EXPECT_EQ(w.propertyWindow()->canvasWidthBox()->text(), QStringLiteral("120"));
    EXPECT_EQ(w.propertyWindow()->canvasHeightBox()->text(), QStringLiteral("90"));
    EXPECT_EQ(w.canvas()->image().pixel(60, 45), qRgba(255, 0, 0, 255));

    ui.fileAnswers = {picture};
    w.menus().toolbar1->actions()[3]->trigger();
    ASSERT_EQ(editor().document().elementCount(), 1);
    // The picture is 30 by 20 and lies at the top left corner, so (5,5) is inside it and (40,40)
    // still shows the background.
    EXPECT_EQ(w.canvas()->image().pixel(5, 5), qRgba(0, 0, 255, 255));
    EXPECT_EQ(w.canvas()->image().pixel(40, 40), qRgba(255, 0, 0, 255));

    ui.fileAnswers = {dir.file("out.png")};
    w.menus().toolbar1->actions()[1]->trigger();
    ASSERT_TRUE(ui.shown("保存完毕！"));
    // IMREAD_UNCHANGED keeps the alpha channel. Without it the image would have three channels and
    // reading it as Vec4b would be invalid.
    const cv::Mat saved = cv::imread(dir.file("out.png"), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(saved.cols, 120);
    // OpenCV holds blue first, so (255, 0, 0, 255) is the blue picture here although the same
    // numbers mean red in qRgba.
    EXPECT_EQ(saved.at<cv::Vec4b>(5, 5), cv::Vec4b(255, 0, 0, 255));
    EXPECT_EQ(saved.at<cv::Vec4b>(40, 40), cv::Vec4b(0, 0, 255, 255));
}

TEST_F(MainWindowTest, UndoAndRedoFromMenusAndKeys)
{
    MainWindow& w = start();
    const std::string background = writePicture(dir.file("bg.png"), solidPicture(120, 90, {0, 0, 255, 255}));
    const std::string picture = writePicture(dir.file("pic.png"), solidPicture(30, 20, {255, 0, 0, 255}));
    EXPECT_FALSE(w.menus().undo->isEnabled());
    EXPECT_FALSE(w.menus().redo->isEnabled());

    ui.fileAnswers = {background};
    w.menus().openBackground->trigger();
    ui.fileAnswers = {picture};
    w.menus().addPicture->trigger();
    ASSERT_EQ(editor().document().elementCount(), 1);
    EXPECT_TRUE(w.menus().undo->isEnabled());
    EXPECT_FALSE(w.menus().redo->isEnabled());

    // Ctrl+Z on the canvas takes the picture away, then the background.
    w.activateWindow();
    // Keyboard shortcuts work in the active window, so activation and focus have to be in place
    // before the keys are sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.canvas()->setFocus();
    QTest::keyClick(w.canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor().document().elementCount(), 0);
    EXPECT_EQ(w.statusText(2), QStringLiteral("撤销：添加图片"));
    // With the picture gone, the red background shows at (5,5) again.
    EXPECT_EQ(w.canvas()->image().pixel(5, 5), qRgba(255, 0, 0, 255));
    EXPECT_TRUE(w.menus().redo->isEnabled());
    // The second undo goes through the menu, so keys and menu work on the same history. It also
    // restores the default size of 680 by 480.
    w.menus().undo->trigger();
    EXPECT_EQ(w.statusText(2), QStringLiteral("撤销：打开背景"));
    EXPECT_EQ(w.canvas()->size(), QSize(680, 480));
    EXPECT_EQ(w.propertyWindow()->canvasWidthBox()->text(), QStringLiteral("680"));
    EXPECT_FALSE(w.menus().undo->isEnabled());

    // Ctrl+Y and Ctrl+Shift+Z both redo.
    QTest::keyClick(w.canvas(), Qt::Key_Y, Qt::ControlModifier);
    // The first redo brings back the background alone; the picture needs the second one.
    EXPECT_EQ(w.canvas()->size(), QSize(120, 90));
    EXPECT_EQ(w.statusText(2), QStringLiteral("重做：打开背景"));
    QTest::keyClick(w.canvas(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(editor().document().elementCount(), 1);
    EXPECT_EQ(w.canvas()->image().pixel(5, 5), qRgba(0, 0, 255, 255));
    EXPECT_FALSE(w.menus().redo->isEnabled());

    // The canvas pop-up menu is the edit menu: it holds the same items.
    EXPECT_TRUE(w.menus().editMenu->actions().contains(w.menus().undo));

    // A draft opened starts a new history.
    ui.fileAnswers = {dir.file("work.hccg")};
    w.menus().saveDraft->trigger();
    // Each dialog takes its own answer, so the same path is queued again for opening.
    ui.fileAnswers = {dir.file("work.hccg")};
    w.menus().openDraft->trigger();
    // Undo was available just before, with two steps recorded, so an empty history here comes from
    // opening the draft.
    EXPECT_FALSE(w.menus().undo->isEnabled());
    EXPECT_FALSE(w.menus().redo->isEnabled());
}

TEST_F(MainWindowTest, DraftSavedFromTheMenuReopensInAnotherWindow)
{
    MainWindow& w = start();
    const std::string picture = writePicture(dir.file("pic.png"), solidPicture(30, 20, {0, 255, 0, 255}));
    ui.fileAnswers = {picture};
    w.menus().addPicture->trigger();
    ASSERT_EQ(editor().document().elementCount(), 1);
    ui.fileAnswers = {dir.file("work.hccg")};
    w.menus().saveDraft->trigger();
    ASSERT_TRUE(fileExists(dir.file("work.hccg")));
    EXPECT_TRUE(ui.fileDialogWasSave.back());

    // The second editor has its own folder and its own scripted answers, so the draft file is the
    // one thing passed from one to the other.
    TempDir other;
    ScriptedUi otherUi;
    // The window refers to the editor and the editor to its scripted answers. Declared in this
    // order they are destroyed in reverse, so nothing outlives what it refers to.
    const std::unique_ptr<Editor> secondEditor = startEditor(otherUi, other.path(), other.path());
    MainWindow second(*secondEditor);
    otherUi.fileAnswers = {dir.file("work.hccg")};
    second.menus().openDraft->trigger();
    ASSERT_EQ(second.editor().document().elementCount(), 1);
    EXPECT_EQ(second.canvas()->size(), QSize(680, 480));
    EXPECT_EQ(second.canvas()->image().pixel(10, 10), qRgba(0, 255, 0, 255));
    // The last dialog of the second window was one for opening, where the first window's had been
    // one for saving.
    EXPECT_FALSE(otherUi.fileDialogWasSave.back());
}

TEST_F(MainWindowTest, CanvasShowsTheCheckerboardPixelForPixel)
{
    MainWindow& w = start();
    EXPECT_EQ(w.canvas()->objectName(), QStringLiteral("画板1"));
    EXPECT_EQ(w.canvas()->size(), QSize(680, 480));
    const QImage& img = w.canvas()->image();
    ASSERT_EQ(img.size(), QSize(680, 480));
    const QRgb white = qRgba(255, 255, 255, 255);
    const QRgb grey = qRgba(0xCC, 0xCC, 0xCC, 255);
    // Squares are 8 pixels wide and white where x/8 + y/8 is even. For (672,0) that is 84 + 0,
    // white; for (679,479) it is 84 + 59 = 143, grey.
    const std::vector<std::tuple<int, int, QRgb>> cases = {
        {0, 0, white}, {7, 7, white}, {8, 0, grey}, {0, 8, grey}, {8, 8, white}, {672, 0, white}, {679, 479, grey},
    };
    for (const auto& [x, y, colour] : cases) EXPECT_EQ(img.pixel(x, y), colour) << x << "," << y;
    // A canvas larger than the window is reached by scrolling, not scaled.
    EXPECT_EQ(w.canvasView()->widget(), w.canvas());
    EXPECT_FALSE(w.canvasView()->widgetResizable());
}

TEST_F(MainWindowTest, CanvasUpdatesPostedFromAWorkerThreadArrive)
{
    MainWindow& w = start();
    // 50 rows by 70 columns, so the canvas image becomes 70 wide and 50 high. The width also tells
    // the new image from the 680 pixel one before it.
    cv::Mat red(50, 70, CV_8UC4, cv::Scalar(0, 0, 255, 255));
    std::thread worker([&] { w.showCanvas(red, 1u << 30); });
    // Joining before the buffer is overwritten keeps the two threads from touching it at the same
    // time.
    worker.join();
    red.setTo(cv::Scalar(0, 0, 0, 0));  // the window must have taken its own copy
    ASSERT_TRUE(waitFor([&] { return w.canvas()->image().width() == 70; }));
    // Red in the last pixel shows that the copy was taken before the source was cleared.
    EXPECT_EQ(w.canvas()->image().pixel(69, 49), qRgba(255, 0, 0, 255));
}

TEST_F(MainWindowTest, StripPaintsUsedSelectedAndEmptyCells)
{
    presetSetting("设定", "默认帧数", "3");
    MainWindow& w = start();
    ASSERT_EQ(editor().frameCount(), 3);
    const QImage& strip = w.timeline()->strip()->backBuffer();
    ASSERT_FALSE(strip.isNull());
    const QRgb black = qRgb(0, 0, 0);
    const QRgb used = qRgb(0xEC, 0xEC, 0xEC);
    const QRgb white = qRgb(255, 255, 255);
    // Cells repeat every 9 pixels and share their border columns, so cell n lies between columns
    // 9(n-1) and 9n. The samples 4, 13, 22 and 31 are their middles; 400 is the middle of cell 45
    // and 405 its right border.
    const std::vector<std::tuple<int, int, QRgb, const char*>> cases = {
        {4, 10, black, "cell 1 is current and selected"},
        {13, 10, used, "cell 2 is used"},
        {22, 10, used, "cell 3 is used"},
        {31, 10, white, "cell 4 is empty"},
        {18, 10, black, "cells 2 and 3 share a border column"},
        {27, 10, black, "cells 3 and 4 share a border column"},
        {13, 0, black, "top border"},
        {13, 18, black, "bottom border"},
        {13, 19, white, "below the cells"},
        {400, 10, white, "empty cells fill the strip"},
        {405, 10, black, "empty cells have borders too"},
    };
    // The mask drops the alpha byte, so the comparison does not depend on what the buffer stores
    // there.
    for (const auto& [x, y, colour, what] : cases)
        EXPECT_EQ(strip.pixel(x, y) & 0xFFFFFF, colour & 0xFFFFFF) << what << " at " << x << "," << y;
}

TEST_F(MainWindowTest, ScrollBarMovesTheStripOnlyWhenCellsOverflow)
{
    presetSetting("设定", "默认帧数", "100");
    MainWindow& w = start();
    // 100 cells of 9 pixels and one closing border column make 901.
    ASSERT_EQ(editor().strip().totalWidth, 901);
    // A 700-pixel picture box: client width 700 + 3 + 2.
    w.resize(705, 741);
    TimelineArea* area = w.timeline();
    ASSERT_TRUE(waitFor([&] { return area->pictureBox()->width() == 700; }));
    QScrollBar* bar = area->scrollBar();
    EXPECT_TRUE(bar->isEnabled());
    bar->setValue(bar->maximum());
    // The furthest scroll lines up the end of the cells with the end of the 700 pixel box: 700 -
    // 901 = -201.
    EXPECT_EQ(editor().strip().scrollOffset, -201);
    // Cell 100 now ends inside the strip, used and not selected.
    const QImage& strip = area->strip()->backBuffer();
    // The left border of cell 100 is at 99 * 9 = 891. Moved by -201 and 4 pixels into the cell,
    // that is column 694.
    EXPECT_EQ(strip.pixel(891 - 201 + 4, 10) & 0xFFFFFF, 0xECECECu);
    bar->setValue(0);
    EXPECT_EQ(editor().strip().scrollOffset, 0);
    EXPECT_EQ(strip.pixel(4, 10) & 0xFFFFFF, 0u) << "cell 1 back in place";

    w.resize(992, 741);
    // The borders take 5 pixels of the client width, so the box is 987 wide.
    ASSERT_TRUE(waitFor([&] { return area->pictureBox()->width() == 992 - 5; }));
    EXPECT_FALSE(bar->isEnabled()) << "901 pixels of cells fit";
}

TEST_F(MainWindowTest, ClosingTheWindowEmptiesTheTemporaryFolder)
{
    MainWindow& w = start();
    // A file planted by hand stands for what a working session leaves behind; its absence after
    // closing shows that the folder was emptied.
    const std::string leftover = editor().folders().tempImageFolder + "/sp1.png";
    writeText(leftover, "x");
    ASSERT_TRUE(fileExists(leftover));
    w.close();
    EXPECT_FALSE(fileExists(leftover));
    EXPECT_FALSE(w.propertyWindow()->isVisible());
}

}  // namespace
}  // namespace tphcq::test

namespace tphcq::test {
namespace {

// Unsaved work: the caption marks it, closing asks, 取消 keeps the window,
// 不保存 closes it; a session's autosave folder is left clean by that close.
TEST_F(MainWindowTest, ClosingWithUnsavedWorkAsksAndTheCaptionTellsIt)
{
    MainWindow& w = start();
    session->start();
    EXPECT_EQ(w.windowTitle().toStdString(), "朔岚图像合成");
    w.menus().addFrame->trigger();
    // The star marks unsaved changes, and "未命名" stands in for a draft name until one has been
    // chosen.
    EXPECT_EQ(w.windowTitle().toStdString(), "未命名* - 朔岚图像合成");

    // The answer is queued before quitting, since the question is asked while the command runs.
    ui.saveAnswers.push_back(SaveChoice::Cancel);
    w.menus().quit->trigger();
    EXPECT_EQ(ui.saveQuestions, std::vector<std::string>{"是否保存对当前作品的修改？"});
    EXPECT_TRUE(w.isVisible());

    // Saved to a draft, the caption names it and closing asks nothing.
    ui.saveAnswers.push_back(SaveChoice::Save);
    // The work has no draft file yet, so saving also asks for a path and needs this second answer.
    ui.fileAnswers.push_back(dir.file("作品.hccg"));
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(std::filesystem::exists(dir.file("作品.hccg")));
    EXPECT_EQ(w.windowTitle().toStdString(), "作品.hccg - 朔岚图像合成");
    // One question for each of the two attempts to close.
    EXPECT_EQ(ui.saveQuestions.size(), 2u);
    // The folder must exist as well as be empty, since is_empty throws for a missing path.
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("autosave")));
}

}  // namespace
}  // namespace tphcq::test
