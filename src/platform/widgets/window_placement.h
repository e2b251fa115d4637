// Where a window goes beside another one, whole inside the screen's free
// area. All rectangles are window frames (title bar and border included), as
// QWidget::frameGeometry gives them and QWidget::move takes them.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace tphcq {

enum class Side { Left, Right };

// The width free inside the area on each side of the anchor, `gap` kept
// from it; 0 where the anchor reaches the area's edge or beyond.
int roomBeside(const QRect& anchor, const QRect& area, Side side, int gap = 0);

// Top-left of a frame of the given size beside the anchor on that side,
// level with its top, `gap` kept from it, then kept inside the area.
QPoint besideOn(const QRect& anchor, const QSize& frame, const QRect& area, Side side, int gap = 0);

// Top-left of a frame of the given size beside the anchor, level with its
// top: on `first` when the frame fits there, else on the other side; none
// when it fits on neither side.
std::optional<QPoint> besideWithRoom(const QRect& anchor, const QSize& frame, const QRect& area, Side first,
                                     int gap = 0);

// The point moved just as far as the frame needs to lie inside the area (to
// its top-left corner when the frame is larger than the area).
QPoint keptInside(QPoint topLeft, const QSize& frame, const QRect& area);

}  // namespace tphcq
