// The timeline area below the canvas: the frame "外形框2" holding the picture
// box "图片框1", which holds the strip surface "画板_时间轴" and its
// horizontal scroll bar "多功能条1".
#pragma once

#include "animation/frame_list.h"

#include <QFrame>
#include <QImage>
#include <QScrollBar>

namespace tphcq {

class Editor;

// The strip surface: one cell per frame, painted from the frame list.
class StripSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 20;
    StripSurface(const Editor& editor, QWidget* parent = nullptr);

    // Full redraw into the back buffer, then onto the surface.
    void redrawStrip();
    const QImage& backBuffer() const { return buffer_; }

signals:
    void rightReleased(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const Editor& editor_;
    QImage buffer_;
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
