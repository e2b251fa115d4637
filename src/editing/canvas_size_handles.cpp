/*
 * Places three size handles on the canvas's right and bottom edges and turns a dragged pointer
 * back into a canvas size, using the grab offset taken when the handle was pressed.
 */
#include "editing/canvas_size_handles.h"

#include <algorithm>

namespace tphcq {

std::array<Point, 3> canvasHandlePlaces(Point topLeft, Size size)
{
    const int l = topLeft.x;
    const int t = topLeft.y;
    return {Point{l + size.w, t + size.h / 2}, Point{l + size.w, t + size.h}, Point{l + size.w / 2, t + size.h}};
}

Point canvasHandleGrabOffset(int mode, Point inLabel)
{
    Point offset;
    if (mode == kHandleRight || mode == kHandleCorner) offset.x = inLabel.x + 1;
    if (mode == kHandleBottom || mode == kHandleCorner) offset.y = inLabel.y + 1;
    return offset;
}

Size canvasSizeAt(int mode, Point grabOffset, Point pointer, Point topLeft, Size current)
{
    Size size = current;
    // Pointer 650, offset 4 and canvas left 6 give width 640; an axis the mode leaves out starts
    // from its current size.
    if (mode == kHandleRight || mode == kHandleCorner) size.w = pointer.x - grabOffset.x - topLeft.x;
    if (mode == kHandleBottom || mode == kHandleCorner) size.h = pointer.y - grabOffset.y - topLeft.y;
    // An empty canvas has nothing to show or draw on.
    size.w = std::clamp(size.w, 1, kMaxCanvasSide);
    size.h = std::clamp(size.h, 1, kMaxCanvasSide);
    return size;
}

}  // namespace tphcq
