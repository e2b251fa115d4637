// The canvas control "画板1": shows the composite pixel for pixel at the
// canvas size. Mouse work on the canvas belongs to the editing code; for now
// it only reports the right-button release that opens the edit menu.
#pragma once

#include <opencv2/core.hpp>

#include <QImage>
#include <QWidget>

namespace tphcq {

class CanvasWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasWidget(QWidget* parent = nullptr);

    // The widget keeps its own copy of the pixels.
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    // Fixes the control's size to the canvas size.
    void setCanvasSize(int width, int height);

signals:
    void rightReleased(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage image_;
};

// A deep copy of a B, G, R, A (or B, G, R, or grey) 8-bit picture as an
// ARGB32 image, which holds B, G, R, A in memory on little-endian machines.
QImage toQImage(const cv::Mat& picture);

}  // namespace tphcq
