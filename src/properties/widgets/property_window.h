// The property window "属性设置": a tool window beside the main window with
// the tabs "属性", "格式", "文件" and "录制". Closing it only hides it.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>

namespace tphcq {

class Document;
class Editor;

class PropertyWindow : public QWidget {
    Q_OBJECT
public:
    PropertyWindow(Editor& editor, QWidget* owner);

    // The boxes "画板宽框" and "画板高框".
    void showCanvasSize(int width, int height);
    // Shows what the document holds now (after a change, an undo or a new
    // draft): canvas size and frame rate.
    void showDocument(const Document& doc);
    // "显示到最后帧".
    bool showToLastFrame() const;

    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* canvasWidthBox() const { return canvasWidth_; }
    QLineEdit* canvasHeightBox() const { return canvasHeight_; }
    QComboBox* frameRateBox() const { return frameRate_; }

signals:
    // The user closed the window; it is hidden, not destroyed.
    void closedByUser();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildFormatTab();
    void applyFrameRate(const QString& text);

    Editor& editor_;
    QTabWidget* tabs_;
    QLineEdit* canvasWidth_ = nullptr;
    QLineEdit* canvasHeight_ = nullptr;
    QComboBox* frameRate_ = nullptr;
    QCheckBox* toLastFrame_ = nullptr;
};

}  // namespace tphcq
