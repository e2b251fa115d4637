// The property window "属性设置": a tool window beside the main window with
// the tabs "属性", "格式", "文件" and "录制". Closing it only hides it.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>

namespace tphcq {

struct Document;

// Milliseconds per frame for a frame-rate text: 1000 / the rate, at least 1.
// A text that is no positive number counts as rate 1, so the duration stays
// finite and positive.
double frameDurationFromRate(const QString& rateText);

class PropertyWindow : public QWidget {
    Q_OBJECT
public:
    PropertyWindow(Document& document, QWidget* owner);

    // The boxes "画板宽框" and "画板高框".
    void showCanvasSize(int width, int height);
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

    Document& document_;
    QTabWidget* tabs_;
    QLineEdit* canvasWidth_ = nullptr;
    QLineEdit* canvasHeight_ = nullptr;
    QComboBox* frameRate_ = nullptr;
    QCheckBox* toLastFrame_ = nullptr;
};

}  // namespace tphcq
