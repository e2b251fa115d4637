#include "editing/widgets/canvas_widget.h"

#include <opencv2/imgproc.hpp>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tphcq {

QCursor pencilCursor()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The body runs from the bottom-right to the point at the top-left.
    QPolygonF body;
    body << QPointF(9, 3) << QPointF(29, 23) << QPointF(23, 29) << QPointF(3, 9);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xF2, 0xC1, 0x4E));
    p.drawPolygon(body);
    QPolygonF tip;
    tip << QPointF(1, 1) << QPointF(9, 3) << QPointF(3, 9);
    p.setBrush(QColor(0xE8, 0xD0, 0xA8));
    p.drawPolygon(tip);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF() << QPointF(1, 1) << QPointF(4, 2) << QPointF(2, 4));
    p.end();
    return QCursor(pixmap, 4, 4);
}

CanvasWidget::CanvasWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("画板1"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Hovering shows what a press would grab.
    setMouseTracking(true);
    // A click gives the canvas the keyboard, so Delete reaches it.
    setFocusPolicy(Qt::ClickFocus);
    textBox_ = new QPlainTextEdit(this);
    textBox_->setObjectName(QStringLiteral("文字框"));
    textBox_->hide();
    textBox_->installEventFilter(this);
}

bool CanvasWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == textBox_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Ctrl alone with Enter commits and never reaches the box; a plain
        // Enter is a line break like any other key.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            if (!textBox_->toPlainText().isEmpty()) emit textCommitted(textBox_->toPlainText());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CanvasWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        event->accept();
        emit deletePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CanvasWidget::setCursorShape(CursorShape shape)
{
    switch (shape) {
    case CursorShape::Arrow: setCursor(Qt::ArrowCursor); break;
    case CursorShape::Cross: setCursor(Qt::CrossCursor); break;
    case CursorShape::SizeAll: setCursor(Qt::SizeAllCursor); break;
    case CursorShape::SizeNS: setCursor(Qt::SizeVerCursor); break;
    case CursorShape::SizeNESW: setCursor(Qt::SizeBDiagCursor); break;
    case CursorShape::SizeWE: setCursor(Qt::SizeHorCursor); break;
    case CursorShape::SizeNWSE: setCursor(Qt::SizeFDiagCursor); break;
    case CursorShape::Pencil: setCursor(pencilCursor()); break;
    case CursorShape::None: break;
    }
}

void CanvasWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Taken here: a press on the canvas is no click on the free area
        // around it.
        event->accept();
        emit leftPressed(event->position().toPoint());
        return;
    }
    QWidget::mousePressEvent(event);
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* event)
{
    emit pointerMoved(event->position().toPoint(), event->modifiers() == Qt::ShiftModifier);
    QWidget::mouseMoveEvent(event);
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
    if (event->button() == Qt::LeftButton) emit leftReleased(event->position().toPoint());
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tphcq
