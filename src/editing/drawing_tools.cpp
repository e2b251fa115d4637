/*
 * Turns a mouse gesture into pixels on a preview image and later into a document element. While
 * the pointer moves, drawToolPreview paints the shape and also writes into the gesture: vertices,
 * the circle's radius, the closing flag and the crop rectangle. The element builders read those
 * fields back together with the corners tracked by the caller, so they rely on the previews that
 * ran before them. They share drawnElement for the common pen and frame values and leave the
 * document untouched. Only the crop changes a document, resizing its canvas and shifting its
 * elements in place.
 */
#include "editing/drawing_tools.h"

#include "imaging/image_library.h"

#include <algorithm>
#include <cmath>

namespace tphcq {

namespace {

// Brush type 1 gives -1, OpenCV's thickness for a filled shape; other types give an outline as
// thick as the pen.
int fillThickness(const FormatSettings& format) { return format.brushType == 1 ? -1 : format.penThickness; }

// Writing the test as i + 1 < size() keeps an empty list from wrapping the unsigned size around;
// with zero or one point nothing is drawn.
void drawPath(cv::Mat& img, const std::vector<Point>& points, const cv::Scalar& colour, int thickness)
{
    for (std::size_t i = 0; i + 1 < points.size(); ++i) drawLine(img, points[i], points[i + 1], colour, thickness, kLine8);
}

double distance(Point a, Point b) { return std::hypot(double(a.x) - b.x, double(a.y) - b.y); }

// The tool code is cast straight to ElementKind, so the tool constants and that enum must keep
// matching values. The name is made after the kind is set because it depends on it. All three
// frame numbers start at the given frame, and the pen goes into the first frame state.
Element drawnElement(const Document& doc, int tool, const FormatSettings& format, int frame)
{
    Element e = newElement();
    e.subkind = 2;
    e.kind = static_cast<ElementKind>(tool);
    e.name = makeElementName(doc, e.kind);
    e.filled = format.brushType;
    e.firstFrame = e.lastFrame = e.currentFrame = frame;
    FrameState& s = e.frames.front();
    s.foreColour = format.penColour;
    s.thickness = format.penThickness;
    return e;
}

}  // namespace

bool isShapeTool(int tool)
{
    return tool == kToolLine || tool == kToolRectangle || tool == kToolEllipse || tool == kToolArrow;
}

bool isPathTool(int tool) { return tool == kToolFreeLine || tool == kToolPolygon; }

CursorShape drawToolPreview(cv::Mat& preview, int tool, CanvasInteraction& g, Point pointer,
                            const FormatSettings& format)
{
    const cv::Scalar colour = colourToScalar(format.penColour);
    // A copy, because the free line moves lastPoint on below while this step still measures from
    // the old place.
    const Point from = g.lastPoint;
    switch (tool) {
    case kToolText:
        // Taking the smaller corner lets the drag go in any direction, and + 1 counts both end
        // pixels: from x 14 to x 10 gives left 10 and width 5.
        drawRectangle(preview, Point{std::min(from.x, pointer.x), std::min(from.y, pointer.y)},
                      Size{std::abs(pointer.x - from.x) + 1, std::abs(pointer.y - from.y) + 1}, colour, 1, kLine8);
        break;
    case kToolFreeLine:
        drawPath(preview, g.pathPoints, colour, format.penThickness);
        drawLine(preview, from, pointer, colour, format.penThickness, kLine8);
        // A pointer that has not left the last vertex adds none, so the path holds no repeated
        // neighbours. Moving lastPoint makes the next segment start where this one ended.
        if (distance(from, pointer) > 0) {
            g.pathPoints.push_back(pointer);
            g.lastPoint = pointer;
        }
        break;
    case kToolLine:
        drawLine(preview, from, pointer, colour, format.penThickness, kLine8);
        break;
    case kToolRectangle:
        drawRectangle(preview, Point{std::min(from.x, pointer.x), std::min(from.y, pointer.y)},
                      Size{std::abs(pointer.x - from.x) + 1, std::abs(pointer.y - from.y) + 1}, colour,
                      fillThickness(format), kLine8);
        break;
    case kToolEllipse:
        // Signed differences: dragging up or left gives the smallest circle.
        g.dragRadius = std::max(1, ((pointer.x - from.x) + (pointer.y - from.y)) / 2);
        drawCircle(preview, from, g.dragRadius, colour, fillThickness(format), kLine8);
        break;
    case kToolPolygon: {
        drawPath(preview, g.pathPoints, colour, format.penThickness);
        drawLine(preview, from, pointer, colour, format.penThickness, kLine8);
        // Closing is considered from three vertices on; before that canClose keeps the false set
        // by the first press. With the first vertex at (100, 100), a pointer at (101, 101) is
        // about 1.4 away and closes, one at (102, 101) is about 2.2 away and does not.
        if (g.pathPoints.size() > 2) {
            g.canClose = distance(g.pathPoints.front(), pointer) <= 2;
            return g.canClose ? CursorShape::Cross : CursorShape::Pencil;
        }
        break;
    }
    case kToolArrow:
        drawArrow(preview, from, pointer, colour, format.penThickness, kLineAntiAliased, 0.1);
        break;
    case kToolCrop:
        // Kept in the gesture because the release crops to this stored rectangle. Its corners are
        // both inside it, hence the + 1 when it is drawn.
        g.cropRect = cropRectFor(g.pressPoint, pointer);
        drawRectangle(preview, Point{g.cropRect.left, g.cropRect.top},
                      Size{g.cropRect.right - g.cropRect.left + 1, g.cropRect.bottom - g.cropRect.top + 1}, colour,
                      fillThickness(format), kLine8);
        break;
    default:
        break;
    }
    return CursorShape::None;
}

Element textElementFromGesture(const Document& doc, const CanvasInteraction& g, const FormatSettings& format,
                               int frame, const std::string& text)
{
    // The pen values set here are partly replaced below: text is not filled, takes the font's
    // colour, and carries its font size in the thickness field.
    Element e = drawnElement(doc, kToolText, format, frame);
    e.filled = 0;
    FrameState& s = e.frames.front();
    s.dragStart = g.minPoint;
    s.dragEnd = g.maxPoint;
    s.radius = g.dragRadius;
    s.size = Size{g.maxPoint.x - g.minPoint.x + 1, g.maxPoint.y - g.minPoint.y + 1};
    s.position = g.minPoint;
    s.region = {g.minPoint, g.maxPoint};
    s.text = text;
    s.foreColour = format.fontColour;
    s.backColour = 0x00FFFFFF;
    s.thickness = format.fontSize;
    s.fontName = format.fontName;
    s.bold = format.bold;
    s.italic = format.italic;
    s.underline = format.underline;
    return e;
}

void drawCropGuides(cv::Mat& preview, Point pointer)
{
    if (preview.empty()) return;
    const cv::Scalar red = colourToScalar(0x000000FF);
    // With 640 columns, a pointer at x 500 gives min(700, 639) = 639, and one at x 100 gives 300.
    const int right = std::min(pointer.x + 200, preview.cols - 1);
    const int bottom = std::min(pointer.y + 200, preview.rows - 1);
    drawLine(preview, pointer, Point{right, pointer.y}, red, 1, kLine8);
    drawLine(preview, pointer, Point{pointer.x, bottom}, red, 1, kLine8);
}

RectI cropRectFor(Point from, Point to)
{
    return RectI{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)};
}

// Columns 10 to 11 differ by 1 and are refused, 10 to 12 pass. A press without a move leaves both
// corners equal and so fails too.
bool cropIsWorthAsking(const RectI& rect) { return rect.right - rect.left > 1 && rect.bottom - rect.top > 1; }

void cropDocument(Document& doc, const RectI& rect)
{
    doc.canvas = boundedCanvas(rect.right - rect.left, rect.bottom - rect.top);
    const Point shift{rect.left, rect.top};
    // With the rectangle's corner at (10, 15), a position of (30, 40) becomes (20, 25). Elements
    // left of or above the crop get negative positions and stay in the document.
    auto moved = [&](Point p) { return Point{p.x - shift.x, p.y - shift.y}; };
    // Element numbers start at 1, so the loop includes elementCount itself.
    for (int i = 1; i <= doc.elementCount(); ++i) {
        Element& e = doc.editElement(i);
        e.boundsPos = moved(e.boundsPos);
        for (FrameState& s : e.frames) {
            s.position = moved(s.position);
            s.region = {moved(s.region.pointA), moved(s.region.pointB)};
        }
    }
}

Element shapeElementFromGesture(const Document& doc, int tool, const CanvasInteraction& g,
                                const FormatSettings& format, int frame)
{
    Element e = drawnElement(doc, tool, format, frame);
    FrameState& s = e.frames.front();
    s.dragStart = g.minPoint;
    s.dragEnd = g.maxPoint;
    s.radius = g.dragRadius;
    Point minPoint = g.minPoint;
    Point maxPoint = g.maxPoint;
    // The circle's box comes from its centre, the press point in lastPoint, and not from the
    // tracked corners. Centre (50, 50) with radius 15 gives the box (35, 35) to (65, 65) and a
    // size of 30 x 30.
    if (tool == kToolEllipse) {
        // A click before any ellipse drag would make an empty circle.
        const int r = std::max(1, g.dragRadius);
        s.radius = r;
        s.size = Size{2 * r, 2 * r};
        minPoint = Point{g.lastPoint.x - r, g.lastPoint.y - r};
        maxPoint = Point{g.lastPoint.x + r, g.lastPoint.y + r};
    } else {
        s.size = Size{maxPoint.x - minPoint.x + 1, maxPoint.y - minPoint.y + 1};
    }
    s.position = minPoint;
    // Both ends are stored relative to the box, so moving the element only has to change its
    // position. With minPoint (10, 10), a line from (30, 10) to (10, 40) is stored as (20, 0) and
    // (0, 30).
    s.points = {Point{g.lastPoint.x - minPoint.x, g.lastPoint.y - minPoint.y},
                Point{g.pointerPos.x - minPoint.x, g.pointerPos.y - minPoint.y}};
    // The base points and source size start equal to the current ones, recording the shape as it
    // was drawn.
    s.basePoints = s.points;
    s.sourceSize = s.size;
    s.region = {minPoint, maxPoint};
    return e;
}

Element pathElementFromPoints(const Document& doc, int tool, const CanvasInteraction& g,
                              const FormatSettings& format, int frame)
{
    Element e = drawnElement(doc, tool, format, frame);
    FrameState& s = e.frames.front();
    s.dragStart = g.minPoint;
    s.dragEnd = g.maxPoint;
    s.size = Size{g.maxPoint.x - g.minPoint.x + 1, g.maxPoint.y - g.minPoint.y + 1};
    s.position = g.minPoint;
    s.region = {g.minPoint, g.maxPoint};
    // Emptied first so that only the gesture's vertices remain, each made relative to the box's
    // top-left corner.
    s.points.clear();
    for (const Point& p : g.pathPoints) s.points.push_back(Point{p.x - g.minPoint.x, p.y - g.minPoint.y});
    s.basePoints = s.points;
    s.sourceSize = s.size;
    return e;
}

}  // namespace tphcq
