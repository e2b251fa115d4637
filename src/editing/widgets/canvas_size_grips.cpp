/*
 * Places three small labels around the canvas widget and turns dragging them into a new size. The
 * constructor installs this object as their event filter; a left press stores the mode and grab
 * offset, moves resize the widget and shift the labels, and the release reports the final size.
 * Listeners get dragged during the movement and released once at its end. A mode_ of 0 means that
 * no drag is running.
 */
#include "editing/widgets/canvas_size_grips.h"

#include "editing/canvas_size_handles.h"
#include "editing/widgets/canvas_widget.h"

#include <QMouseEvent>

namespace tphcq {

namespace {

Point pointOf(const QPoint& p) { return Point{p.x(), p.y()}; }

}  // namespace

CanvasSizeGrips::CanvasSizeGrips(QWidget* area, CanvasWidget* canvas) : QObject(area), area_(area), canvas_(canvas)
{
    struct Spec {
        const char* name;
        int mode;
        Qt::CursorShape cursor;
    };
    // This order must match canvasHandlePlaces, which returns right, corner and bottom, because
    // place() pairs them by index.
    const Spec specs[3] = {{"控柄右", kHandleRight, Qt::SizeHorCursor},
                           {"控柄右下1", kHandleCorner, Qt::SizeFDiagCursor},
                           {"控柄下", kHandleBottom, Qt::SizeVerCursor}};
    for (std::size_t i = 0; i < 3; ++i) {
        // The area is the labels' parent, so Qt deletes them along with it.
        auto* label = new QLabel(area);
        label->setObjectName(QString::fromUtf8(specs[i].name));
        label->setProperty("mode", specs[i].mode);
        label->setFixedSize(8, 8);
        label->setStyleSheet(QStringLiteral("background: #1E50C8; border: 1px solid white;"));
        label->setCursor(specs[i].cursor);
        label->hide();
        label->installEventFilter(this);
        grips_[i] = label;
    }
}

// The first label answers for all three, as they are shown and hidden together.
bool CanvasSizeGrips::shown() const { return grips_[0]->isVisible(); }

void CanvasSizeGrips::toggle()
{
    if (shown()) {
        for (QLabel* g : grips_) g->hide();
        // Hiding also ends a drag in progress, so later moves are ignored.
        mode_ = 0;
        return;
    }
    place();
}

void CanvasSizeGrips::place()
{
    // mapTo needs area_ to be an ancestor of canvas_; the result is in the coordinates used to
    // move the labels.
    const QPoint at = canvas_->mapTo(area_, QPoint(0, 0));
    const auto places = canvasHandlePlaces(pointOf(at), Size{canvas_->width(), canvas_->height()});
    for (std::size_t i = 0; i < 3; ++i) {
        grips_[i]->move(places[i].x, places[i].y);
        grips_[i]->show();
        // Raised so that the canvas or another sibling does not cover them.
        grips_[i]->raise();
    }
}

bool CanvasSizeGrips::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label) return QObject::eventFilter(watched, event);
    // The pressed label keeps the mouse until the release (Qt's implicit
    // grab), so moves arrive here even far outside it.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Other buttons start no drag and go on to the default handling.
        if (e->button() != Qt::LeftButton) break;
        mode_ = label->property("mode").toInt();
        grabOffset_ = canvasHandleGrabOffset(mode_, pointOf(e->position().toPoint()));
        return true;
    }
    case QEvent::MouseMove: {
        if (mode_ == 0) break;
        auto* e = static_cast<QMouseEvent*>(event);
        // Measured in the area, because the label itself moves during the drag and its own
        // coordinates shift with it.
        const QPoint inArea = label->mapTo(area_, e->position().toPoint());
        const QPoint topLeft = canvas_->mapTo(area_, QPoint(0, 0));
        const Size size = canvasSizeAt(mode_, grabOffset_, pointOf(inArea), pointOf(topLeft),
                                       Size{canvas_->width(), canvas_->height()});
        // Only the control follows the drag; the canvas is remade at the end.
        canvas_->setCanvasSize(size.w, size.h);
        // Called after the resize, as it reads the widget's new size to place the labels.
        place();
        emit dragged(size.w, size.h);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (mode_ == 0) break;
        // Cleared before the signal, so a slot already finds the drag ended. The size sent is the
        // one the last move gave the widget.
        mode_ = 0;
        emit released(canvas_->width(), canvas_->height());
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tphcq
