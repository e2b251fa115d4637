// The three handles that resize the canvas by dragging: their places around
// the canvas control and the size a drag step gives. Pure arithmetic; the
// window moves the labels.
#pragma once

#include "document/document.h"

#include <array>

namespace tphcq {

// Drag modes, as the handles' tags name them.
constexpr int kHandleRight = 9;
constexpr int kHandleCorner = 10;
constexpr int kHandleBottom = 11;

// Top-left corners of the right, corner and bottom handles for a canvas
// control at (left, top) of the given size: just outside its edges.
std::array<Point, 3> canvasHandlePlaces(Point topLeft, Size size);

// Where inside the grabbed label the pointer holds it, plus one, in the axes
// the mode drags.
Point canvasHandleGrabOffset(int mode, Point inLabel);

// The control's size while the pointer is at `pointer` (same coordinates as
// topLeft): the right handle sets the width, the bottom one the height, the
// corner both. Never below 1 x 1.
Size canvasSizeAt(int mode, Point grabOffset, Point pointer, Point topLeft, Size current);

}  // namespace tphcq
