// The main window's menu bar and its two toolbars. The builder only makes the
// actions and puts them in place; the main window connects them.
#pragma once

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>

#include <array>

class QMainWindow;

namespace tphcq {

struct MainMenus {
    // "文件(&W)"
    QMenu* fileMenu = nullptr;
    QAction* openBackground = nullptr;
    QAction* addPicture = nullptr;
    QAction* addPictures = nullptr;
    QAction* openVideo = nullptr;
    QAction* saveComposite = nullptr;
    QAction* makeAnimation = nullptr;
    QAction* saveDraft = nullptr;
    QAction* openDraft = nullptr;
    QAction* quit = nullptr;
    // "编辑(&B)", also the canvas's context menu
    QMenu* editMenu = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* deleteElement = nullptr;
    QAction* raiseLayer = nullptr;
    QAction* lowerLayer = nullptr;
    QAction* clearDocument = nullptr;
    // "动画(&D)", also the timeline's context menu
    QMenu* animationMenu = nullptr;
    QAction* addFrame = nullptr;
    QAction* addFrames = nullptr;
    QAction* insertFrame = nullptr;
    QAction* deleteFrames = nullptr;
    QAction* deleteAllFrames = nullptr;
    QAction* duplicateFrame = nullptr;
    QAction* motionTween = nullptr;
    QAction* sizeTween = nullptr;
    // Checkable; kept in the settings file.
    QAction* onionSkin = nullptr;
    // "设置(&S)"
    QMenu* settingsMenu = nullptr;
    QAction* systemSettings = nullptr;
    // "工具(&G)"
    QMenu* toolsMenu = nullptr;
    QAction* propertyPanel = nullptr;
    QAction* removeBackground = nullptr;
    // "帮助(&H)"
    QMenu* helpMenu = nullptr;
    QAction* about = nullptr;
    QAction* helpDocument = nullptr;

    // "工具条1": buttons by position, separators at 4 and 7.
    QToolBar* toolbar1 = nullptr;
    QAction* playButton = nullptr;
    QAction* stopButton = nullptr;
    QAction* pauseButton = nullptr;
    // "工具条2": the nine tool buttons (position = tool button number), then
    // a separator, "清空" and "删除".
    QToolBar* toolbar2 = nullptr;
    std::array<QAction*, 9> toolButtons{};
    QActionGroup* toolGroup = nullptr;
    QAction* clearButton = nullptr;
    QAction* deleteButton = nullptr;
};

// Builds the menu tree and both toolbars on the window. Commands that do not
// exist yet are left disabled.
MainMenus buildMainMenus(QMainWindow& window);

// The document's tool number chosen by toolbar-2 button `button` (0..8).
int toolForButton(int button);

}  // namespace tphcq
