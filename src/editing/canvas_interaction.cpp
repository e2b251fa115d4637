/*
 * Turns pointer positions into hits on elements and handles, applies drag steps and draws the
 * selection. The handle numbers tie the functions together: 1 at the top centre, then clockwise to
 * 8 at the top left. hitTestElement decides by picture alpha or by a mask that hitMask draws for
 * the test. State indexes count from 1, with 0 for none. A drag step changes position and size
 * first and derives region and points from them, so selectionGeometry follows on the next call.
 */
#include "editing/canvas_interaction.h"

#include "imaging/image_library.h"
#include "imaging/picture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace tphcq {

namespace {

const cv::Scalar kYellow = colourToScalar(0x0000FFFF);
const cv::Scalar kBlue = colourToScalar(0x00FF0000);
// hitTestElement reads the mask's red channel, so a mask colour without red would never be hit.
const cv::Scalar kMaskRed = colourToScalar(0x000000FF);
constexpr int kHandle = 6;

}  // namespace

SelectionGeometry selectionGeometry(const FrameState& s)
{
    SelectionGeometry g;
    const Region& r = s.region;
    // A region from (10,20) to (39,59), size 30 by 40, gets a frame at (9,19) of 32 by 42.
    g.frame = cv::Rect(r.pointA.x - 1, r.pointA.y - 1, s.size.w + 2, s.size.h + 2);
    g.selectionRect = RectI{r.pointA.x, r.pointA.y, r.pointB.x, r.pointB.y};
    const double left = g.selectionRect.left;
    const double top = g.selectionRect.top;
    const double right = g.selectionRect.right;
    const double bottom = g.selectionRect.bottom;
    // The middle less half a handle, cut toward zero: left 10 and right 39 give 10 + 14.5 - 3 =
    // 21.5, so 21.
    const int cx = static_cast<int>(std::trunc(left + (right - left) / 2 - 3));
    const int cy = static_cast<int>(std::trunc(top + (bottom - top) / 2 - 3));
    const int l = g.selectionRect.left;
    const int t = g.selectionRect.top;
    const int rr = g.selectionRect.right;
    const int b = g.selectionRect.bottom;
    // This order sets the handle numbers; handleCursor and the cases in moveResizeStep depend on
    // it.
    const std::array<Point, 8> corners = {
        Point{cx, t - kHandle}, Point{rr, t - kHandle}, Point{rr, cy},          Point{rr, b},
        Point{cx, b},           Point{l - kHandle, b},  Point{l - kHandle, cy}, Point{l - kHandle, t - kHandle},
    };
    for (std::size_t k = 0; k < corners.size(); ++k)
        g.handleRects[k] = RectI{corners[k].x, corners[k].y, corners[k].x + kHandle, corners[k].y + kHandle};
    return g;
}

void drawSelectionDecorations(cv::Mat& canvasImage, const FrameState& s)
{
    if (canvasImage.empty()) return;
    const SelectionGeometry g = selectionGeometry(s);
    try {
        if (g.frame.width > 0 && g.frame.height > 0)
            cv::rectangle(canvasImage, g.frame, kYellow, 1, cv::LINE_8);
        for (const RectI& h : g.handleRects)
            cv::rectangle(canvasImage, cv::Point(h.left, h.top), cv::Point(h.right, h.bottom), kBlue, 1, cv::LINE_8);
    } catch (const std::exception&) {
    }
}

CursorShape handleCursor(int handle)
{
    switch (handle) {
    case 1: case 5: return CursorShape::SizeNS;
    case 2: case 6: return CursorShape::SizeNESW;
    case 3: case 7: return CursorShape::SizeWE;
    case 4: case 8: return CursorShape::SizeNWSE;
    default: return CursorShape::None;
    }
}

std::pair<int, CursorShape> hitTestHandle(const std::array<RectI, 8>& handles, int x, int y)
{
    // On small elements the boxes overlap and the lower number wins: for a single pixel at
    // (10,20), handles 1 and 2 share x 10 to 13, and 1 takes it.
    for (int k = 1; k <= 8; ++k)
        if (handles[static_cast<std::size_t>(k - 1)].contains(x, y)) return {k, handleCursor(k)};
    return {0, CursorShape::None};
}

cv::Mat hitMask(const Element& e, const FrameState& s)
{
    // The product is taken in 64 bits so that huge sides cannot overflow and slip under the limit.
    // hitTestElement passes over an element with an empty mask.
    if (s.size.w < 1 || s.size.h < 1 || static_cast<long long>(s.size.w) * s.size.h > kMaxCanvasPixels) return {};
    cv::Mat mask = newImage(s.size.h, s.size.w);
    const auto& p = s.points;
    switch (e.kind) {
    case ElementKind::Text: {
        // The first state's text and face, at the state's size, in the plain
        // style: what the user clicks is roughly where the glyphs are.
        const FrameState& first = e.frames.front();
        TextStyle style;
        style.fontName = first.fontName;
        style.size = s.thickness;
        drawText(mask, first.text, Point{0, 0}, kMaskRed, style);
        break;
    }
    case ElementKind::FreeLine:
        for (std::size_t j = 0; j + 1 < p.size(); ++j) drawLine(mask, p[j], p[j + 1], kMaskRed, 2, kLine8);
        break;
    case ElementKind::Line:
        if (p.size() > 1) drawLine(mask, p[0], p[1], kMaskRed, 2, kLine8);
        break;
    case ElementKind::Rectangle:
        try {
            cv::rectangle(mask, cv::Point(0, 0), cv::Point(s.size.w, s.size.h), kMaskRed, e.filled == 1 ? -1 : 2,
                          cv::LINE_8);
        } catch (const std::exception&) {
        }
        break;
    case ElementKind::Ellipse: {
        // The mask is a circle whose radius follows the height when that is below the first
        // state's, otherwise the width: after a first state of 40 by 40, 40 by 20 gives 10 and 60
        // by 40 gives 30.
        const int r = s.size.h < e.frames.front().size.w ? s.size.h / 2 : s.size.w / 2;
        drawCircle(mask, Point{r, r}, r, kMaskRed, e.filled == 1 ? -1 : 2, kLine8);
        break;
    }
    case ElementKind::Polygon:
        // Filled whatever e.filled says, so a click inside a polygon hits, while an unfilled
        // rectangle or ellipse lets it through to elements below.
        fillPolygon(mask, p, kMaskRed, kLine8);
        break;
    case ElementKind::Arrow:
        if (p.size() > 1) drawArrow(mask, p[0], p[1], kMaskRed, 2, kLineAntiAliased, 0.1);
        break;
    default:
        break;
    }
    return mask;
}

int editedStateIndex(const Element& e, int frame)
{
    const int s = clampedStateIndex(e, frame);
    return s >= 1 && !e.frames.empty() ? s : 0;
}

int hitTestElement(const Document& doc, int frame, int x, int y, PictureCache& cache)
{
    for (int i = doc.elementCount(); i >= 1; --i) {
        const Element& e = doc.element(i);
        if (frame < e.firstFrame || frame > e.lastFrame) continue;
        const int s = editedStateIndex(e, frame);
        if (s < 1) continue;
        const FrameState& st = at1(e.frames, s);
        const Region& r = st.region;
        // This cheap test comes before a picture is prepared or a mask drawn.
        if (x < r.pointA.x || x > r.pointB.x || y < r.pointA.y || y > r.pointB.y) continue;
        const long long lx = static_cast<long long>(x) - st.position.x;
        const long long ly = static_cast<long long>(y) - st.position.y;
        if (lx < 0 || ly < 0) continue;
        if (e.subkind == 1 || e.kind == ElementKind::Picture) {
            cv::Mat picture;
            if (preparePicture(e, frame, doc.frameDurationMs, cache, picture) == 0 || picture.empty()) continue;
            if (lx >= picture.cols || ly >= picture.rows || picture.channels() != 4) continue;
            // Only full transparency lets the search go on below; the faintest alpha is a hit.
            if (picture.at<cv::Vec4b>(static_cast<int>(ly), static_cast<int>(lx))[3] != 0) return i;
            continue;
        }
        const cv::Mat mask = hitMask(e, st);
        if (mask.empty() || lx >= mask.cols || ly >= mask.rows) continue;
        if (mask.at<cv::Vec4b>(static_cast<int>(ly), static_cast<int>(lx))[2] != 0) return i;
    }
    return 0;
}

// The distance from lastPoint is added to the state as it stands, so the caller must advance
// lastPoint after each step or the same distance is applied again.
void moveResizeStep(Element& e, int stateIndex, int handle, Point lastPoint, Point pointer, bool shift)
{
    if (stateIndex < 1 || stateIndex > static_cast<int>(e.frames.size())) return;
    FrameState& s = at1(e.frames, stateIndex);
    const int dx = pointer.x - lastPoint.x;
    const int dy = pointer.y - lastPoint.y;
    const int w = s.size.w;
    const int h = s.size.h;
    // A top or left edge never moves onto or past the opposite one: such a
    // step is dropped for that axis.
    const int ex = dx < w ? dx : 0;
    const int ey = dy < h ? dy : 0;
    switch (handle) {
    case 0: s.position.x += dx; s.position.y += dy; break;
    // The position gains what the height loses, so the bottom edge stays: y 20, height 40 and a
    // step of 5 give y 25, height 35.
    case 1: s.size.h -= ey; s.position.y += ey; break;
    case 2: s.size.w += dx; s.size.h -= ey; s.position.y += ey; break;
    case 3: s.size.w += dx; break;
    case 4:
        s.size.w += dx;
        if (shift && s.aspect > 0) {
            // The aspect is width over height: width 90 at 1.5 gives height 60, and dy is ignored.
            // The clamp precedes the cast because converting a double outside int's range is
            // undefined.
            const double height = std::trunc(s.size.w / s.aspect);
            s.size.h = static_cast<int>(std::clamp(height, 1.0, static_cast<double>(kMaxCoordinate)));
        } else if (!shift) {
            s.size.h += dy;
        }
        break;
    case 5: s.size.h += dy; break;
    case 6: s.size.h += dy; s.size.w -= ex; s.position.x += ex; break;
    case 7: s.size.w -= ex; s.position.x += ex; break;
    case 8: s.size.w -= ex; s.position.x += ex; s.size.h -= ey; s.position.y += ey; break;
    default: break;
    }
    // A right or bottom edge dragged past its opposite collapses to one pixel: width 10 with a
    // step of -15 becomes 1, not -5.
    s.size.w = std::max(s.size.w, 1);
    s.size.h = std::max(s.size.h, 1);
    s.region.pointA = s.position;
    s.region.pointB = Point{s.position.x + s.size.w - 1, s.position.y + s.size.h - 1};

    const bool pointKind = e.kind == ElementKind::FreeLine || e.kind == ElementKind::Line ||
                           e.kind == ElementKind::Polygon || e.kind == ElementKind::Arrow;
    // Points are relative to the element's position, so moving the body leaves them alone.
    if (handle > 0 && pointKind && s.sourceSize.w != 0 && s.sourceSize.h != 0) {
        // Always from the shape as drawn, so repeated resizing does not
        // gather rounding; in whole numbers, so the drawn size gives back
        // exactly the drawn points (a single-precision ratio can land one
        // pixel short).
        s.points.resize(s.basePoints.size());
        for (std::size_t i = 0; i < s.basePoints.size(); ++i) {
            // Multiplied before dividing, in 64 bits: width 45, source width 30 and base x 7 give
            // 315 / 30, cut to 10.
            s.points[i].x = static_cast<int>(static_cast<long long>(s.size.w) * s.basePoints[i].x / s.sourceSize.w);
            s.points[i].y = static_cast<int>(static_cast<long long>(s.size.h) * s.basePoints[i].y / s.sourceSize.h);
        }
    }
}

}  // namespace tphcq
