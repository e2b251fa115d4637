#include "imaging/compositor.h"

#include "app/editor.h"
#include "imaging/image_library.h"
#include "imaging/picture.h"
#include "platform/ui.h"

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

void drawShape(cv::Mat& out, const Element& e, const FrameState& s)
{
    const cv::Scalar colour = colourToScalar(s.foreColour);
    const Point at = s.position;
    switch (e.kind) {
    case ElementKind::Line:
        if (s.points.size() > 1) drawLine(out, at + s.points[0], at + s.points[1], colour, s.thickness, kLine8);
        break;
    case ElementKind::Arrow:
        if (s.points.size() > 1)
            drawArrow(out, at + s.points[0], at + s.points[1], colour, s.thickness, kLineAntiAliased, 0.1);
        break;
    case ElementKind::Rectangle:
        drawRectangle(out, at, s.size, colour, e.filled == 1 ? -1 : s.thickness, kLine8);
        break;
    case ElementKind::Ellipse: {
        // Drawn as a circle; the radius follows the bounding box's shape.
        const int r = e.boundsSize.h < e.boundsSize.w ? s.size.h / 2 : s.size.w / 2;
        if (r >= 0) drawCircle(out, Point{at.x + r, at.y + r}, r, colour, e.filled == 1 ? -1 : s.thickness, kLine8);
        break;
    }
    case ElementKind::Polygon: {
        std::vector<Point> points;
        points.reserve(s.points.size());
        for (const Point& p : s.points) points.push_back(at + p);
        fillPolygon(out, points, colour, kLine8);
        break;
    }
    case ElementKind::FreeLine:
        for (std::size_t j = 0; j + 1 < s.points.size(); ++j)
            drawLine(out, at + s.points[j], at + s.points[j + 1], colour, s.thickness, kLine8);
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

RenderResult renderIntoCanvas(Editor& editor, const RenderOptions& options)
{
    Compositor& c = editor.compositor;
    return renderFrameInto(c.canvasImage, editor.document, c.backgroundLayer, c.cache, options,
                           c.drawSelectionDecorations);
}

void showCanvasUnlocked(Editor& editor) { editor.view->showCanvas(editor.compositor.canvasImage); }

// Keeps the compositor's canvas image at the canvas size.
void ensureCanvasImage(Editor& editor)
{
    const Canvas& canvas = editor.document.canvas;
    cv::Mat& img = editor.compositor.canvasImage;
    if (!sameSize(img, canvas)) img = newImage(canvas.height, canvas.width);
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

RenderResult renderFrameInto(cv::Mat& out, const Document& doc, const cv::Mat& backgroundLayer,
                             PictureCache& cache, const RenderOptions& options, const SelectionDecorator& decorate)
{
    RenderResult result;
    const int frame = options.frame.value_or(doc.currentFrame);
    const int width = std::clamp(doc.canvas.width, 1, kMaxCanvasSide);
    const int height = std::clamp(doc.canvas.height, 1, kMaxCanvasSide);
    const Canvas canvas{width, height};

    if (!options.outputMode && sameSize(backgroundLayer, canvas)) {
        backgroundLayer.copyTo(out);
    } else {
        // Output renders never show the checkerboard, so no colour stays
        // transparent; an edit render without a prepared layer paints its own.
        if (!sameSize(out, canvas)) out = newImage(height, width);
        paintBackground(out, doc, !options.outputMode);
    }

    cv::Mat picture;
    for (int i = 1; i <= doc.elementCount(); ++i) {
        const Element& e = doc.element(i);
        if (frame < e.firstFrame || frame > e.lastFrame || e.frames.empty()) continue;
        if (e.kind == ElementKind::Picture) {
            const int k = preparePicture(e, frame, doc.frameDurationMs, cache, picture);
            if (k == 0) {
                // One broken picture costs only itself: the layers above are
                // still drawn.
                result.failedElements.push_back(i);
                result.failedPictures.push_back(
                    pictureSourceKey(e, pictureIndexForFrame(e, frame, doc.frameDurationMs)));
                continue;
            }
            if (!picture.empty()) overlayImage(out, picture, at1(e.frames, k).position);
            continue;
        }
        const int s = clampedStateIndex(e, frame);
        if (s < 1) continue;
        drawShape(out, e, at1(e.frames, s));
    }

    if (doc.selectedIndex >= 1 && !options.outputMode && !options.hideSelection &&
        doc.hasElement(doc.selectedIndex)) {
        const int s = clampedStateIndex(doc.element(doc.selectedIndex), frame);
        if (s > 0) {
            if (decorate) decorate(out, doc, s);
        } else {
            result.selectionFrameError = true;
        }
    }
    return result;
}

void reportRenderProblems(Editor& editor, const RenderResult& result)
{
    for (const std::string& key : result.failedPictures)
        if (editor.compositor.reportedFailures.insert(key).second) editor.ui->showMessage("加载图像错误");
    if (result.selectionFrameError) editor.ui->showMessage("帧索引错误");
}

RenderResult renderFrame(Editor& editor, const RenderOptions& options, bool quiet)
{
    RenderResult result;
    {
        std::lock_guard lock(editor.compositor.renderLock);
        result = renderIntoCanvas(editor, options);
    }
    if (!quiet) reportRenderProblems(editor, result);
    return result;
}

void refresh(Editor& editor, std::optional<int> frame)
{
    Compositor& c = editor.compositor;
    RenderResult result;
    {
        std::lock_guard lock(c.renderLock);
        c.rendering = true;
        RenderOptions options;
        options.frame = frame;
        result = renderIntoCanvas(editor, options);
        showCanvasUnlocked(editor);
        c.rendering = false;
    }
    reportRenderProblems(editor, result);
}

void refreshLocked(Editor& editor)
{
    Compositor& c = editor.compositor;
    std::lock_guard lock(c.renderLock);
    c.rendering = true;
    // A worker cannot show a message box; a failure is reported by the next
    // ordinary refresh.
    renderIntoCanvas(editor, RenderOptions{});
    showCanvasUnlocked(editor);
    c.rendering = false;
    c.refreshPending = false;
}

void showCanvas(Editor& editor)
{
    std::lock_guard lock(editor.compositor.renderLock);
    showCanvasUnlocked(editor);
}

void rebuildBackgroundLayer(Editor& editor)
{
    std::lock_guard lock(editor.compositor.renderLock);
    ensureCanvasImage(editor);
    paintBackground(editor.compositor.canvasImage, editor.document, true);
    editor.compositor.backgroundLayer = editor.compositor.canvasImage.clone();
}

void setCanvasSize(Editor& editor, int width, int height, bool keepImage)
{
    width = std::clamp(width, 1, kMaxCanvasSide);
    height = std::clamp(height, 1, kMaxCanvasSide);
    {
        std::lock_guard lock(editor.compositor.renderLock);
        editor.document.canvas = Canvas{width, height};
        if (!keepImage) editor.compositor.canvasImage = newImage(height, width);
    }
    editor.view->canvasSizeChanged(width, height);
}

void resizeCanvas(Editor& editor, int width, int height)
{
    setCanvasSize(editor, width, height);
    rebuildBackgroundLayer(editor);
    // The editing tools restore from the snapshot, which must keep the size
    // of the canvas.
    std::lock_guard lock(editor.compositor.renderLock);
    editor.compositor.backgroundSnapshot = editor.compositor.backgroundLayer.clone();
}

void setCanvasAtStart(Editor& editor, int width, int height)
{
    setCanvasSize(editor, width, height);
    std::lock_guard lock(editor.compositor.renderLock);
    Compositor& c = editor.compositor;
    fillBackground(c.canvasImage, editor.document.backgroundColour);
    if (editor.document.backgroundColour == kNoColour) drawCheckerboard(c.canvasImage);
    c.backgroundLayer = c.canvasImage.clone();
    c.backgroundSnapshot = c.backgroundLayer.clone();
    showCanvasUnlocked(editor);
}

}  // namespace tphcq
