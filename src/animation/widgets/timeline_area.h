// The timeline area below the canvas: the frame "外形框2" holding the picture
// box "图片框1", which holds the strip surface "画板_时间轴" and its
// horizontal scroll bar "多功能条1".
#pragma once

#include "animation/frame_list.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

namespace tphcq {

class Editor;

// The strip surface: one cell per frame, painted from the frame list. A
// press picks the current frame, a drag selects frames, hovering names the
// cell in the label "标签_格指示".
class StripSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 20;
    static constexpr int kWatchdogMs = 50;
    StripSurface(Editor& editor, QWidget* parent = nullptr);

    // Full redraw into the back buffer, then onto the surface.
    void redrawStrip();
    const QImage& backBuffer() const { return buffer_; }
    QLabel* hoverLabel() const { return label_; }

signals:
    void rightReleased(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showLabel(int cell, int x);
    // The label goes once the pointer has left the strip.
    void watchdogTick();

    Editor& editor_;
    QImage buffer_;
    QLabel* label_;
    QTimer watchdog_;
};

class TimelineArea : public QFrame {
    Q_OBJECT
public:
    TimelineArea(Editor& editor, QWidget* parent = nullptr);

    // Widths follow the main window's client width; heights never change.
    void fitToClientWidth(int clientWidth);
    // The frames changed: full redraw; the scroll bar works only while the
    // cells overflow the strip.
    void framesChanged();
    int areaHeight() const;

    StripSurface* strip() const { return strip_; }
    QScrollBar* scrollBar() const { return scrollBar_; }
    QFrame* pictureBox() const { return pictureBox_; }

private:
    void scrolled(int position);

    Editor& editor_;
    QFrame* pictureBox_;
    StripSurface* strip_;
    QScrollBar* scrollBar_;
};

}  // namespace tphcq
