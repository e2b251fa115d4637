#include "editing/widgets/canvas_widget.h"

#include <opencv2/imgproc.hpp>

#include <QMouseEvent>
#include <QPainter>

namespace tphcq {

QImage toQImage(const cv::Mat& picture)
{
    if (picture.empty() || picture.depth() != CV_8U) return {};
    cv::Mat bgra;
    switch (picture.channels()) {
    case 4: bgra = picture; break;
    case 3: cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA); break;
    case 1: cv::cvtColor(picture, bgra, cv::COLOR_GRAY2BGRA); break;
    default: return {};
    }
    const QImage view(bgra.data, bgra.cols, bgra.rows, static_cast<qsizetype>(bgra.step), QImage::Format_ARGB32);
    return view.copy();
}

CanvasWidget::CanvasWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("画板1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CanvasWidget::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void CanvasWidget::setCanvasSize(int width, int height)
{
    setFixedSize(std::max(width, 0), std::max(height, 0));
    update();
}

void CanvasWidget::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // The composite is shown as it is, transparent pixels included, over
    // the control's grey; pixels the image does not cover stay grey too.
    p.fillRect(rect(), palette().window());
    if (!image_.isNull()) p.drawImage(QPoint(0, 0), image_);
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) emit rightReleased(event->globalPosition().toPoint());
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tphcq
