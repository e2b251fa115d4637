#include "imaging/compositor.h"

#include "imaging/image_library.h"
#include "imaging/picture.h"

#include <algorithm>

namespace tphcq {

namespace {

const cv::Scalar kCheckerWhite(255, 255, 255, 255);
const cv::Scalar kCheckerGrey(0xCC, 0xCC, 0xCC, 255);

bool sameSize(const cv::Mat& img, const Canvas& canvas)
{
    return !img.empty() && img.cols == canvas.width && img.rows == canvas.height && img.type() == CV_8UC4;
}

// Background colour, checkerboard (edit mode with no colour) and background
// picture: what every render starts from.
void paintBackground(cv::Mat& img, const Document& doc, bool checkerboard)
{
    fillBackground(img, doc.backgroundColour);
    if (checkerboard && doc.backgroundColour == kNoColour) drawCheckerboard(img);
    if (doc.background.present == 1 && !doc.background.picture.empty())
        overlayImage(img, doc.background.picture, Point{0, 0});
}

// Sums of positions, points and radii are made in 64 bits and brought back
// within reach of the drawing code, which works in int.
int clampToDrawable(long long v)
{
    constexpr long long kReach = 1LL << 28;
    return static_cast<int>(std::clamp(v, -kReach, kReach));
}

Point offset(Point at, Point p)
{
    return {clampToDrawable(static_cast<long long>(at.x) + p.x), clampToDrawable(static_cast<long long>(at.y) + p.y)};
}

void drawShape(cv::Mat& out, const Element& e, const FrameState& s)
{
    const cv::Scalar colour = colourToScalar(s.foreColour);
    const Point at = s.position;
    switch (e.kind) {
    case ElementKind::Line:
        if (s.points.size() > 1) drawLine(out, offset(at, s.points[0]), offset(at, s.points[1]), colour, s.thickness, kLine8);
        break;
    case ElementKind::Arrow:
        if (s.points.size() > 1)
            drawArrow(out, offset(at, s.points[0]), offset(at, s.points[1]), colour, s.thickness, kLineAntiAliased, 0.1);
        break;
    case ElementKind::Rectangle:
        drawRectangle(out, at, s.size, colour, e.filled == 1 ? -1 : s.thickness, kLine8);
        break;
    case ElementKind::Ellipse: {
        // Drawn as a circle; the radius follows the bounding box's shape.
        const int r = e.boundsSize.h < e.boundsSize.w ? s.size.h / 2 : s.size.w / 2;
        if (r >= 0) drawCircle(out, offset(at, Point{r, r}), r, colour, e.filled == 1 ? -1 : s.thickness, kLine8);
        break;
    }
    case ElementKind::Polygon: {
        std::vector<Point> points;
        points.reserve(s.points.size());
        for (const Point& p : s.points) points.push_back(offset(at, p));
        fillPolygon(out, points, colour, kLine8);
        break;
    }
    case ElementKind::FreeLine:
        for (std::size_t j = 0; j + 1 < s.points.size(); ++j)
            drawLine(out, offset(at, s.points[j]), offset(at, s.points[j + 1]), colour, s.thickness, kLine8);
        break;
    case ElementKind::Text: {
        TextStyle style;
        style.fontName = s.fontName;
        style.size = s.thickness == 0 ? 14 : s.thickness;
        style.weight = s.bold ? 70 : 400;
        style.italic = s.italic;
        style.underline = s.underline;
        drawText(out, s.text, at, colour, style);
        break;
    }
    default:
        break;
    }
}

// Decodes on both cores the pictures this frame shows that no render has
// decoded yet, so a cold render does not wait for them one by one.
void prefetchPictures(const Document& doc, int frame, PictureCache& cache)
{
    std::vector<std::pair<const Element*, int>> missing;
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        if (e.kind != ElementKind::Picture || frame < e.firstFrame || frame > e.lastFrame) continue;
        const int k = pictureIndexForFrame(e, frame, doc.frameDurationMs);
        if (!cache.contains(pictureSourceKey(e, k))) missing.emplace_back(&e, k);
    }
    if (missing.size() < 2) return;
    cv::parallel_for_(cv::Range(0, static_cast<int>(missing.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i)
            loadPicture(*missing[static_cast<std::size_t>(i)].first, missing[static_cast<std::size_t>(i)].second, cache);
    });
}

}  // namespace

void fillBackground(cv::Mat& img, Colour colour)
{
    if (colour == kNoColour)
        img.setTo(cv::Scalar::all(0));
    else
        img.setTo(colourToScalar(colour, 255.0));
}

void drawCheckerboard(cv::Mat& img)
{
    if (img.empty()) return;
    // Two pixel rows hold the pattern of rows of squares starting white and
    // starting grey; every canvas row is a copy of one of them.
    cv::Mat pattern(2, img.cols, img.type());
    for (int x = 0; x < img.cols; x += 8) {
        const cv::Range cols(x, std::min(x + 8, img.cols));
        const bool whiteFirst = (x / 8) % 2 == 0;
        pattern.row(0).colRange(cols).setTo(whiteFirst ? kCheckerWhite : kCheckerGrey);
        pattern.row(1).colRange(cols).setTo(whiteFirst ? kCheckerGrey : kCheckerWhite);
    }
    for (int y = 0; y < img.rows; ++y) pattern.row((y / 8) % 2).copyTo(img.row(y));
}

namespace {

// layer += weight x (drawn - base), where drawn is base with a neighbouring
// frame's elements on it: only the elements show, faded, whatever the layer
// already holds.
void addFaded(cv::Mat& layer, const cv::Mat& drawn, const cv::Mat& base, int weight)
{
    const int bytes = layer.cols * layer.channels();
    for (int y = 0; y < layer.rows; ++y) {
        std::uint8_t* l = layer.ptr<std::uint8_t>(y);
        const std::uint8_t* d = drawn.ptr<std::uint8_t>(y);
        const std::uint8_t* b = base.ptr<std::uint8_t>(y);
        for (int i = 0; i < bytes; ++i) {
            if (d[i] == b[i]) continue;
            const int v = l[i] + (weight * (d[i] - b[i]) + (d[i] > b[i] ? 128 : -128)) / 256;
            l[i] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
    }
}

}  // namespace

RenderResult renderFrameInto(cv::Mat& out, const Document& doc, const RenderOptions& options,
                             const cv::Mat& backgroundLayer, PictureCache& cache, const SelectionDecorator& decorate)
{
    if (options.onionSkin && !options.outputMode) {
        const Canvas canvas = boundedCanvas(doc.canvas.width, doc.canvas.height);
        const cv::Mat base = sameSize(backgroundLayer, canvas) ? backgroundLayer : makeBackgroundLayer(doc);
        cv::Mat layer = base.clone();
        cv::Mat drawn;
        RenderOptions neighbour;
        const std::pair<int, int> frames[] = {{options.frame - 1, kOnionPreviousWeight},
                                              {options.frame + 1, kOnionNextWeight}};
        for (const auto& [frame, weight] : frames) {
            if (frame < 1 || frame > doc.frameCount()) continue;
            neighbour.frame = frame;
            renderFrameInto(drawn, doc, neighbour, base, cache);
            addFaded(layer, drawn, base, weight);
        }
        RenderOptions current = options;
        current.onionSkin = false;
        return renderFrameInto(out, doc, current, layer, cache, decorate);
    }
    RenderResult result;
    const int frame = options.frame;
    const Canvas canvas = boundedCanvas(doc.canvas.width, doc.canvas.height);

    if (!options.outputMode && sameSize(backgroundLayer, canvas)) {
        backgroundLayer.copyTo(out);
    } else {
        // Output renders never show the checkerboard, so no colour stays
        // transparent; an edit render without a prepared layer paints its own.
        if (!sameSize(out, canvas)) out = newImage(canvas.height, canvas.width);
        paintBackground(out, doc, !options.outputMode);
    }

    prefetchPictures(doc, frame, cache);
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        if (frame < e.firstFrame || frame > e.lastFrame || e.frames.empty()) continue;
        if (e.kind == ElementKind::Picture) {
            const PreparedPicture prepared = preparePictureOnCanvas(e, frame, doc.frameDurationMs, cache, canvas);
            if (prepared.stateIndex == 0) {
                // One broken picture costs only itself: the layers above are
                // still drawn.
                result.failedElements.push_back(i);
                result.failedPictures.push_back(
                    pictureSourceKey(e, pictureIndexForFrame(e, frame, doc.frameDurationMs)));
                continue;
            }
            if (!prepared.image.empty()) overlayImage(out, prepared.image, prepared.at);
            continue;
        }
        const int s = clampedStateIndex(e, frame);
        if (s < 1) continue;
        drawShape(out, e, at1(e.frames, s));
    }

    if (!options.outputMode && doc.hasElement(options.selectedIndex)) {
        const Element& selected = doc.element(options.selectedIndex);
        const int s = clampedStateIndex(selected, frame);
        if (s < 1) {
            result.selectionFrameError = true;
        } else if (frame <= selected.lastFrame && decorate) {
            // An element past its last frame is not shown, nor its outline.
            decorate(out, doc, options.selectedIndex, s);
        }
    }
    return result;
}

cv::Mat makeBackgroundLayer(const Document& doc)
{
    const Canvas canvas = boundedCanvas(doc.canvas.width, doc.canvas.height);
    cv::Mat layer = newImage(canvas.height, canvas.width);
    paintBackground(layer, doc, true);
    return layer;
}

}  // namespace tphcq
