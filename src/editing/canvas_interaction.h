// What the mouse does on the canvas with the select tool: which element is
// under the pointer, where the selection frame and its eight handles are,
// which handle is under the pointer, and one step of moving or resizing.
// Pure functions over document values; the commands keep the state.
#pragma once

#include "document/document.h"
#include "imaging/picture_cache.h"
#include "tools/background_removal.h"

#include <opencv2/core.hpp>

#include <array>
#include <utility>
#include <vector>

namespace tphcq {

enum class CursorShape { None, Arrow, Cross, SizeAll, SizeNS, SizeNESW, SizeWE, SizeNWSE, Pencil };

struct RectI {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    friend bool operator==(const RectI&, const RectI&) = default;
};

struct CanvasInteraction {
    bool pointerDown = false;
    Point pointerPos;
    Point lastPoint;
    Point pressPoint;
    int grabbedHandle = 0;  // 1..8, 0 the element body
    bool handlesShown = false;
    RectI selectionRect;
    std::array<RectI, 8> handleRects{};  // handle k at index k - 1
    CursorShape cursorShape = CursorShape::None;
    // The drawing tools' gesture: the box swept by the pointer, the vertices
    // of a free line or polygon in progress, the polygon's closing state and
    // the latest ellipse radius.
    Point minPoint;
    Point maxPoint;
    std::vector<Point> pathPoints;
    bool canClose = false;
    bool hasEnoughVertices = false;
    int dragRadius = 0;
    // The crop tool's rectangle, corners ordered.
    RectI cropRect;
    // The background removal tool takes colours from the canvas: a press
    // widens the picked range and does nothing else.
    bool pickingColour = false;
    PickedRange pickedRange;
};

// Where the selection of an element's state is drawn: the frame one pixel
// outside the region and the eight handle boxes (both corners included).
struct SelectionGeometry {
    cv::Rect frame;  // x, y, width, height
    RectI selectionRect;
    std::array<RectI, 8> handleRects{};
};
SelectionGeometry selectionGeometry(const FrameState& s);

// The yellow frame and the blue handles of the state, drawn onto the canvas
// image.
void drawSelectionDecorations(cv::Mat& canvasImage, const FrameState& s);

// The cursor each handle (1..8) shows.
CursorShape handleCursor(int handle);

// The handle (1..8) whose box holds (x, y), tested from 1 to 8, with its
// cursor; (0, None) when there is none.
std::pair<int, CursorShape> hitTestHandle(const std::array<RectI, 8>& handles, int x, int y);

// The outline of a drawn element's state in red on a blank image of the
// state's size, thick enough to be clicked.
cv::Mat hitMask(const Element& e, const FrameState& s);

// The topmost element shown in the frame whose visible pixels lie under
// (x, y): pictures by the alpha of the picture as prepared for the frame,
// other kinds by their hit mask. 0 when none.
int hitTestElement(const Document& doc, int frame, int x, int y, PictureCache& cache);

// The selected element's state for the frame (lowered to the last state),
// 0 when it has none.
int editedStateIndex(const Element& e, int frame);

// One pointer step of a drag on the element's state for the frame: the body
// (handle 0) moves, a handle resizes by its rule; Shift on handle 4 keeps the
// aspect. Points of lines, polygons and arrows are rescaled from the shape as
// it was drawn. The anchor `lastPoint` is the previous pointer position.
void moveResizeStep(Element& e, int stateIndex, int handle, Point lastPoint, Point pointer, bool shift);

}  // namespace tphcq
