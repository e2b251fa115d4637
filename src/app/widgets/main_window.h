// The main window "朔岚图像合成": canvas, toolbars, timeline area, status bar
// and menus. It is the view of an Editor made and started before it (the
// composition root does that): it turns events into commands and paints
// what the logic computed.
#pragma once

#include "editor/editor.h"
#include "app/widgets/main_menus.h"
#include "export/export_choices.h"

#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>

#include <array>
#include <memory>
#include <string>

namespace tphcq {

class BackgroundRemovalWindow;
class CanvasWidget;
class CanvasSizeGrips;
class PropertyWindow;
class TimelineArea;

class MainWindow : public QMainWindow, public EditorView {
    Q_OBJECT
public:
    explicit MainWindow(Editor& editor, QWidget* parent = nullptr);
    ~MainWindow() override;

    Editor& editor() { return editor_; }
    // Closes without the question (a logout or a kill request).
    void terminate();
    const MainMenus& menus() const { return menus_; }
    CanvasWidget* canvas() const { return canvas_; }
    QScrollArea* canvasView() const { return canvasView_; }
    TimelineArea* timeline() const { return timeline_; }
    CanvasSizeGrips* sizeGrips() const { return sizeGrips_; }
    PropertyWindow* propertyWindow() const { return propertyWindow_; }
    QString statusText(int part) const;
    void setStatusText(int part, const QString& text);

    // "属性面板(&B)": hides the property window when the item is checked,
    // otherwise puts it back beside this window and shows it.
    void togglePropertyWindow();
    // Left edge at this window's left edge minus its width, top at this
    // window's top.
    void placePropertyWindow();

    // "撤销(&U)" and "重做(&R)": the step's name goes to the status bar.
    void undo();
    void redo();

    // EditorView
    void showCanvas(const cv::Mat& canvasImage, std::uint64_t sequence) override;
    void documentChanged() override;
    void showTextBox(int left, int top, int width, int height) override;
    void hideTextBox(bool clear) override;
    void textStyleChanged() override;
    void selectionChanged() override;
    void showStatus(int part, const std::string& text) override;
    void stripChanged() override;
    void playbackChanged() override;
    void savedStateChanged() override;

signals:
    // The window is done with the editor: closed by the user (after the
    // question), or terminated from outside. Once.
    void finished(bool terminated);
    // "设置" was confirmed: settings the session reads may have changed.
    void settingsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildClientArea();
    void buildStatusBar();
    void showFrameStatus();
    void connectCommands();
    void layoutClient();
    void makeAnimation();
    void addPictures();
    void openVideo();
    void openBackgroundRemoval();
    void updateUndoItems();
    void openSettings();
    void openAbout();
    void finish();

    Editor& editor_;
    MainMenus menus_;
    QWidget* client_ = nullptr;
    QScrollArea* canvasView_ = nullptr;
    CanvasWidget* canvas_ = nullptr;
    CanvasSizeGrips* sizeGrips_ = nullptr;
    TimelineArea* timeline_ = nullptr;
    PropertyWindow* propertyWindow_ = nullptr;
    BackgroundRemovalWindow* removalWindow_ = nullptr;
    std::array<QLabel*, 3> statusParts_{};
    // The export window's choices, kept from one export to the next.
    ExportChoices exportChoices_;
    bool shownOnce_ = false;
    std::uint64_t shownSequence_ = 0;
    bool finished_ = false;
    bool terminating_ = false;
};

}  // namespace tphcq
