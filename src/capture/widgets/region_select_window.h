// The region overlay: a borderless, always-on-top window over a frozen
// picture of the screen where a rectangle is drawn, adjusted and taken. The
// rectangle's rules live in capture/region_selection; this window turns
// events into calls, paints what they leave and does what they ask.
#pragma once

#include "capture/region_selection.h"

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <QTimer>

namespace tphcq {

class RegionHelpPanel;
class RegionSizeWindow;

struct RegionOverlayResult {
    bool accepted = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// 0x00BBGGRR as the recorder hands its colours over.
QRgb fromColorRef(unsigned colorRef);

// The whole primary screen as it is now.
QImage grabWholeScreen();

// Modal: returns when the overlay closed. An accepted rectangle is ordered,
// clamped to the picture, and its pixels are on the clipboard.
RegionOverlayResult runRegionOverlay(const QImage& frozenScreen, QRgb frameColour, QRgb infoFrameColour,
                                     QRgb infoTextColour, QWidget* parent = nullptr);

class RegionSelectWindow : public QDialog {
    Q_OBJECT
public:
    RegionSelectWindow(const QImage& frozenScreen, QRgb frameColour, QRgb infoFrameColour, QRgb infoTextColour,
                       QWidget* parent = nullptr);
    ~RegionSelectWindow() override;

    const RegionSelector& selector() const { return selector_; }
    RegionOverlayResult result() const;

    // 图片框_帮助信息.
    QWidget* helpPanel() const;
    QStringList helpTexts() const;
    // The info box's lines while it is shown, else empty.
    QStringList infoTexts() const;
    // Where the info box's text starts, in picture pixels; only meaningful
    // while infoTexts() is not empty.
    QPoint infoBoxOrigin() const;
    // What the overlay shows (without the help panel), in picture pixels.
    QImage composed() const;
    // The manual size window while it is open.
    RegionSizeWindow* sizeWindow() const { return sizeWindow_; }
    bool panelSliding() const { return slideTimer_.isActive(); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPoint toPicture(const QPointF& logical) const;
    bool mouseOverPanel() const;
    bool showsInfoBox() const;
    void paintScene(QPainter& painter) const;
    void apply(const RegionReaction& reaction);
    void refreshPanel();
    void askSize();
    void finish(bool accepted);
    void slideStep();

    QImage frozenScreen_;
    qreal scale_ = 1.0;
    QColor frameColour_;
    QColor infoFrameColour_;
    QColor infoTextColour_;
    RegionSelector selector_;
    RegionHelpPanel* panel_ = nullptr;
    RegionSizeWindow* sizeWindow_ = nullptr;
    QCursor overlayCursor_;
    QTimer slideTimer_;
    int slideStepsLeft_ = 0;
    QPointF lastMouse_{-1, -1};  // logical, for the panel
    bool finishing_ = false;
};

}  // namespace tphcq
