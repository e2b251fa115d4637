/*
 * Fills a main window with its menus and two toolbars and returns pointers to the actions, so that
 * the caller can connect them; no signal is connected here. Toolbar buttons come from share(),
 * which reuses a menu item's action, or from button(), which makes a separate one, and both take
 * their tips from buttonTip(). The menus must be built before the first toolbar, which borrows
 * actions from them.
 */
#include "app/widgets/main_menus.h"

#include "app/widgets/icons.h"

#include <QMainWindow>
#include <QMenuBar>

namespace tphcq {

namespace {

// The menu owns the action it creates. An "&" in the text marks the next letter as the item's
// mnemonic.
QAction* item(QMenu* menu, const char* text, bool enabled = true)
{
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setEnabled(enabled);
    return a;
}

// A button's tip says what its caption cannot: the keys that do the same,
// where there are any, and one line on how to use it. A newcomer hovering
// over the toolbar learns the program from it.
QString buttonTip(const QAction* action, const char* caption, const char* usage, const char* key)
{
    // The shortcuts are read once, so one set on the action later does not reach the tip. The
    // caption "删除" with no shortcut and the key "Delete" starts the tip with "删除（Delete）：";
    // without any keys the brackets are left out.
    QStringList keys;
    for (const QKeySequence& k : action->shortcuts()) keys << k.toString(QKeySequence::NativeText);
    if (key) keys << QString::fromUtf8(key);
    QString tip = QString::fromUtf8(caption);
    if (!keys.isEmpty()) tip += QStringLiteral("（") + keys.join(QStringLiteral("，")) + QStringLiteral("）");
    return tip + QStringLiteral("：") + QString::fromUtf8(usage);
}

// A toolbar button that runs the same action as a menu item.
void share(QToolBar* bar, QAction* action, IconId icon, const char* caption, const char* usage)
{
    // Icon and tip are set on the action itself, so the menu item carries them too, and disabling
    // the action greys out both places. The caption is passed separately because the menu text may
    // hold a mnemonic, as in "生成动画(&B)".
    action->setIcon(commandIcon(icon));
    action->setToolTip(buttonTip(action, caption, usage, nullptr));
    bar->addAction(action);
}

// `key` names a key that does the same where the button's own widget has
// no shortcut for it (the canvas takes Delete).
QAction* button(QToolBar* bar, IconId icon, const char* caption, const char* usage, bool enabled,
                const char* key = nullptr)
{
    // The toolbar owns this action. The key goes into the tip only; no shortcut is registered for
    // it.
    QAction* a = bar->addAction(commandIcon(icon), QString::fromUtf8(caption));
    a->setToolTip(buttonTip(a, caption, usage, key));
    a->setEnabled(enabled);
    return a;
}

}  // namespace

// Turns a button's position into the tool number stored as its data: 0 to 7 stay as they are, and
// 8, the crop button, becomes 9. The number is therefore not an index into toolButtons.
int toolForButton(int button) { return button == 8 ? 9 : button; }

MainMenus buildMainMenus(QMainWindow& window)
{
    MainMenus m;
    QMenuBar* bar = window.menuBar();

    m.fileMenu = bar->addMenu(QStringLiteral("文件(&W)"));
    m.openBackground = item(m.fileMenu, "打开背景");
    m.addPicture = item(m.fileMenu, "添加图片");
    m.addPictures = item(m.fileMenu, "添加多张图片");
    m.openVideo = item(m.fileMenu, "打开视频");
    m.fileMenu->addSeparator();
    m.saveComposite = item(m.fileMenu, "合成保存");
    m.makeAnimation = item(m.fileMenu, "生成动画(&B)");
    m.fileMenu->addSeparator();
    m.saveDraft = item(m.fileMenu, "保存草稿");
    m.openDraft = item(m.fileMenu, "打开草稿");
    m.fileMenu->addSeparator();
    m.quit = item(m.fileMenu, "退出(&X)");
    m.quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    m.editMenu = bar->addMenu(QStringLiteral("编辑(&B)"));
    // Undo and redo start disabled, like the stop and pause buttons below, and nothing in this
    // function enables them later.
    m.undo = item(m.editMenu, "撤销(&U)", false);
    m.undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m.redo = item(m.editMenu, "重做(&R)", false);
    // Qt shows the first sequence of the list in the menu; the second works as well.
    m.redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    m.editMenu->addSeparator();
    m.deleteElement = item(m.editMenu, "删除");
    m.raiseLayer = item(m.editMenu, "上移一层");
    m.lowerLayer = item(m.editMenu, "下移一层");
    m.clearDocument = item(m.editMenu, "清除");

    m.animationMenu = bar->addMenu(QStringLiteral("动画(&D)"));
    m.addFrame = item(m.animationMenu, "添加帧(&T)");
    m.addFrames = item(m.animationMenu, "添加指定帧数…");
    m.insertFrame = item(m.animationMenu, "插入帧(&C)");
    m.deleteFrames = item(m.animationMenu, "删除帧(&S)");
    m.deleteAllFrames = item(m.animationMenu, "全部删除(&Q)");
    m.duplicateFrame = item(m.animationMenu, "复制帧");
    m.animationMenu->addSeparator();
    m.motionTween = item(m.animationMenu, "创建位移补间(&Y)");
    m.sizeTween = item(m.animationMenu, "创建大小补间(&D)");
    m.animationMenu->addSeparator();
    m.onionSkin = item(m.animationMenu, "显示前后帧");
    m.onionSkin->setCheckable(true);

    m.settingsMenu = bar->addMenu(QStringLiteral("设置(&S)"));
    m.systemSettings = item(m.settingsMenu, "系统设置");

    m.toolsMenu = bar->addMenu(QStringLiteral("工具(&G)"));
    m.propertyPanel = item(m.toolsMenu, "属性面板(&B)");
    m.propertyPanel->setCheckable(true);
    m.removeBackground = item(m.toolsMenu, "背景色去除");

    m.helpMenu = bar->addMenu(QStringLiteral("帮助(&H)"));
    m.about = item(m.helpMenu, "关于");
    m.helpDocument = item(m.helpMenu, "帮助文档");

    m.toolbar1 = window.addToolBar(QStringLiteral("工具条1"));
    // QMainWindow::saveState() and restoreState() tell toolbars apart by object name, so the two
    // names must differ and stay the same between runs.
    m.toolbar1->setObjectName(QStringLiteral("工具条1"));
    m.toolbar1->setMovable(false);
    m.toolbar1->setIconSize(QSize(24, 24));
    share(m.toolbar1, m.openBackground, IconId::OpenBackground, "打开背景",
          "选一张图片作画板的背景，画板变成图片的大小");
    share(m.toolbar1, m.saveComposite, IconId::SaveComposite, "合成保存",
          "把当前帧的画面存成一张 PNG、JPG 或 BMP 图片");
    share(m.toolbar1, m.makeAnimation, IconId::MakeAnimation, "生成动画",
          "把所有帧做成 GIF、SWF、AVI、MP4 动画或 EXE 自播放文件（至少要两帧）");
    share(m.toolbar1, m.addPicture, IconId::AddPicture, "添加图片", "把一张图片放到当前帧画板的左上角");
    m.toolbar1->addSeparator();
    share(m.toolbar1, m.raiseLayer, IconId::RaiseLayer, "上移一层", "把选中的元素移到上面一层，盖住原来在它上面的元素");
    share(m.toolbar1, m.lowerLayer, IconId::LowerLayer, "下移一层", "把选中的元素移到下面一层，让原来在它下面的元素盖住它");
    m.toolbar1->addSeparator();
    m.playButton = button(m.toolbar1, IconId::Play, "播放", "在画板上从第 1 帧放动画；暂停后按它接着放", true);
    m.stopButton = button(m.toolbar1, IconId::Stop, "停止", "停止播放，画板停在放到的那一帧，可以接着编辑", false);
    m.pauseButton = button(m.toolbar1, IconId::Pause, "暂停", "暂停播放，按“播放”从这一帧接着放", false);

    m.toolbar2 = window.addToolBar(QStringLiteral("工具条2"));
    m.toolbar2->setObjectName(QStringLiteral("工具条2"));
    m.toolbar2->setMovable(false);
    m.toolbar2->setIconSize(QSize(20, 20));
    m.toolbar2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // In an exclusive group, checking one tool unchecks the one before. The toolbar is the group's
    // parent and deletes it.
    m.toolGroup = new QActionGroup(m.toolbar2);
    m.toolGroup->setExclusive(true);
    // This array and the next two run in parallel by button position, so a new tool needs an entry
    // at the same index in each, and the sizes and the loop bound must grow with them.
    static const IconId toolIcons[9] = {IconId::Select,    IconId::Text,    IconId::FreeLine,
                                        IconId::Line,      IconId::Rectangle, IconId::Ellipse,
                                        IconId::Polygon,   IconId::Arrow,   IconId::Crop};
    static const char* const toolCaptions[9] = {"选择", "文字", "画线", "直线", "矩形",
                                                "椭圆", "多边", "箭头", "剪切"};
    static const char* const toolUsages[9] = {
        "单击元素选中它，拖动元素移动它，拖动边上的小方块改变大小（拖右下角时按住 Shift 保持比例）",
        "在画板上拖出文本框，输入文字，按 Ctrl+Enter 完成",
        "按住鼠标在画板上随手画，松开就画好了",
        "在画板上从起点拖到终点，画一条直线",
        "在画板上沿对角拖动画矩形；“格式”里选“颜色刷子”画实心的",
        "在圆心按下鼠标向右下拖，拖得越远圆越大；“格式”里选“颜色刷子”画实心的",
        "在画板上逐个单击顶点，最后单击第一个顶点封闭图形",
        "在画板上从箭尾拖向箭头所指的地方",
        "在画板上拖出要留下的范围，确认后画板就裁成这么大",
    };
    for (int i = 0; i < 9; ++i) {
        QAction* a = button(m.toolbar2, toolIcons[i], toolCaptions[i], toolUsages[i], true);
        a->setCheckable(true);
        // The data holds the tool number while toolButtons is filled by position: crop sits at
        // index 8 but carries 9.
        a->setData(toolForButton(i));
        m.toolGroup->addAction(a);
        m.toolButtons[static_cast<std::size_t>(i)] = a;
    }
    // Selecting is the tool at the start. setChecked() emits toggled but not triggered, so a
    // handler on triggered is not told of this first choice.
    m.toolButtons[0]->setChecked(true);
    m.toolbar2->addSeparator();
    // Clear and delete stay out of the group, so pressing them leaves the chosen tool checked.
    // They are separate from the menu's clearDocument and deleteElement, so each needs its own
    // connection and enabled state.
    m.clearButton = button(m.toolbar2, IconId::Clear, "清空",
                           "删除所有元素和背景图片，画板大小、背景色和帧都保留；按 Ctrl+Z 可以恢复", true);
    m.deleteButton = button(m.toolbar2, IconId::Delete, "删除", "删除画板上选中的元素（点过画板后按 Delete 键也行）", true,
                            "Delete");
    return m;
}

}  // namespace tphcq
