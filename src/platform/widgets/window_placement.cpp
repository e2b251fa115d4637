/*
 * Places a window frame beside an anchor rectangle: besideWithRoom measures each side with
 * roomBeside, and besideOn computes the point and passes it through keptInside.
 */
#include "platform/widgets/window_placement.h"

#include <algorithm>

namespace tphcq {

int roomBeside(const QRect& anchor, const QRect& area, Side side, int gap)
{
    // QRect's right() and bottom() are the last pixel inside: the edges
    // used here are one past it.
    const int room = side == Side::Left ? anchor.left() - gap - area.left()
                                        : area.left() + area.width() - (anchor.left() + anchor.width() + gap);
    return std::max(room, 0);
}

std::optional<QPoint> besideWithRoom(const QRect& anchor, const QSize& frame, const QRect& area, Side first, int gap)
{
    const Side second = first == Side::Left ? Side::Right : Side::Left;
    for (const Side side : {first, second})
        if (roomBeside(anchor, area, side, gap) >= frame.width()) return besideOn(anchor, frame, area, side, gap);
    return std::nullopt;
}

QPoint besideOn(const QRect& anchor, const QSize& frame, const QRect& area, Side side, int gap)
{
    const int left = side == Side::Left ? anchor.left() - gap - frame.width() : anchor.left() + anchor.width() + gap;
    // On a side with too little room the clamp pushes the frame back over the anchor;
    // besideWithRoom compares widths first, so its result stays beside it.
    return keptInside(QPoint(left, anchor.top()), frame, area);
}

QPoint keptInside(QPoint topLeft, const QSize& frame, const QRect& area)
{
    // The max keeps std::clamp's bounds in order: area left 0, width 1000 and frame width 1200
    // give -200, raised to 0.
    const int lastLeft = std::max(area.left(), area.left() + area.width() - frame.width());
    const int lastTop = std::max(area.top(), area.top() + area.height() - frame.height());
    return QPoint(std::clamp(topLeft.x(), area.left(), lastLeft), std::clamp(topLeft.y(), area.top(), lastTop));
}

}  // namespace tphcq
