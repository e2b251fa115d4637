#include "app/widgets/main_menus.h"

#include "app/widgets/icons.h"

#include <QMainWindow>
#include <QMenuBar>

namespace tphcq {

namespace {

QAction* item(QMenu* menu, const char* text, bool enabled = true)
{
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setEnabled(enabled);
    return a;
}

// A toolbar button that runs the same action as a menu item.
void share(QToolBar* bar, QAction* action, IconId icon, const char* tip)
{
    action->setIcon(commandIcon(icon));
    action->setToolTip(QString::fromUtf8(tip));
    bar->addAction(action);
}

QAction* button(QToolBar* bar, IconId icon, const char* tip, bool enabled)
{
    QAction* a = bar->addAction(commandIcon(icon), QString::fromUtf8(tip));
    a->setToolTip(QString::fromUtf8(tip));
    a->setEnabled(enabled);
    return a;
}

}  // namespace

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
    m.undo = item(m.editMenu, "撤销(&U)", false);
    m.undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m.redo = item(m.editMenu, "重做(&R)", false);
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
    m.toolbar1->setObjectName(QStringLiteral("工具条1"));
    m.toolbar1->setMovable(false);
    m.toolbar1->setIconSize(QSize(24, 24));
    share(m.toolbar1, m.openBackground, IconId::OpenBackground, "打开背景");
    share(m.toolbar1, m.saveComposite, IconId::SaveComposite, "合成保存");
    share(m.toolbar1, m.makeAnimation, IconId::MakeAnimation, "生成动画");
    share(m.toolbar1, m.addPicture, IconId::AddPicture, "添加图片");
    m.toolbar1->addSeparator();
    share(m.toolbar1, m.raiseLayer, IconId::RaiseLayer, "上移一层");
    share(m.toolbar1, m.lowerLayer, IconId::LowerLayer, "下移一层");
    m.toolbar1->addSeparator();
    m.playButton = button(m.toolbar1, IconId::Play, "播放", true);
    m.stopButton = button(m.toolbar1, IconId::Stop, "停止", false);
    m.pauseButton = button(m.toolbar1, IconId::Pause, "暂停", false);

    m.toolbar2 = window.addToolBar(QStringLiteral("工具条2"));
    m.toolbar2->setObjectName(QStringLiteral("工具条2"));
    m.toolbar2->setMovable(false);
    m.toolbar2->setIconSize(QSize(20, 20));
    m.toolbar2->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m.toolGroup = new QActionGroup(m.toolbar2);
    m.toolGroup->setExclusive(true);
    static const IconId toolIcons[9] = {IconId::Select,    IconId::Text,    IconId::FreeLine,
                                        IconId::Line,      IconId::Rectangle, IconId::Ellipse,
                                        IconId::Polygon,   IconId::Arrow,   IconId::Crop};
    static const char* const toolCaptions[9] = {"选择", "文字", "画线", "直线", "矩形",
                                                "椭圆", "多边", "箭头", "剪切"};
    for (int i = 0; i < 9; ++i) {
        QAction* a = button(m.toolbar2, toolIcons[i], toolCaptions[i], true);
        a->setCheckable(true);
        a->setData(toolForButton(i));
        m.toolGroup->addAction(a);
        m.toolButtons[static_cast<std::size_t>(i)] = a;
    }
    m.toolButtons[0]->setChecked(true);
    m.toolbar2->addSeparator();
    m.clearButton = button(m.toolbar2, IconId::Clear, "清空", true);
    m.deleteButton = button(m.toolbar2, IconId::Delete, "删除", true);
    return m;
}

}  // namespace tphcq
