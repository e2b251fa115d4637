/*
 * Routes canvas presses, moves and releases to the active tool. The select tool has its own
 * functions; for the others a press records the start and takes a snapshot, moves widen the
 * tracked box and redraw the preview, and the release builds an element, opens the text box or
 * crops. A polygon spans several clicks, so its gesture stays open between releases.
 * CanvasInteraction holds everything that passes between these calls.
 */
#include "editing/tool_commands.h"

#include "editor/editor.h"
#include "editing/drawing_tools.h"
#include "editing/editing_commands.h"
#include "editing/select_commands.h"
#include "platform/ui.h"
#include "tools/background_removal_commands.h"

#include <algorithm>

namespace tphcq {

namespace {

const char* stepName(int tool)
{
    switch (tool) {
    case kToolFreeLine: return "画线";
    case kToolLine: return "直线";
    case kToolRectangle: return "矩形";
    case kToolEllipse: return "椭圆";
    case kToolPolygon: return "多边";
    case kToolArrow: return "箭头";
    case kToolText: return "文字";
    default: return "绘制";
    }
}

bool drawingTool(int tool)
{
    return isShapeTool(tool) || isPathTool(tool) || tool == kToolCrop || tool == kToolText;
}

// The crop of the dragged rectangle, after asking.
void cropCanvas(Editor& editor)
{
    const RectI rect = editor.interaction().cropRect;
    // Too small a rectangle ends here, before the user is asked anything.
    if (!cropIsWorthAsking(rect)) return;
    if (!editor.ui().askYesNo("确定剪裁图片吗？")) return;
    if (!editor.change("剪切", [&](Document& doc) { cropDocument(doc, rect); })) return;
    // The canvas has just changed, and the crop guides are previewed again before any new press
    // would take a snapshot.
    editor.takeGestureSnapshot();
    // Read after the change, so the status shows the size the canvas really got, including any
    // bounding.
    const Canvas& canvas = editor.document().canvas;
    editor.view().showStatus(2, "剪裁：" + std::to_string(canvas.width) + " x " + std::to_string(canvas.height) + "，从 (" +
                                    std::to_string(rect.left) + ", " + std::to_string(rect.top) + ") 起");
}

void addDrawnElement(Editor& editor, int tool, const Element& element)
{
    const bool toLastFrame = editor.format().showToLastFrame;
    // Appending and extending share one change, so a single undo takes back both. The number
    // returned by appendElement is what lets the new element be extended.
    editor.change(stepName(tool), [&](Document& doc) {
        const int index = doc.appendElement(element);
        if (toLastFrame) extendToLastFrame(doc, index);
    });
}

}  // namespace

void commitText(Editor& editor, const std::string& text)
{
    if (text.empty() || editor.playing()) return;
    // The box comes from the corners the text drag left in the interaction, not from the text box
    // itself.
    const Element element = textElementFromGesture(editor.document(), editor.interaction(), editor.format(),
                                                   editor.editing().currentFrame, text);
    // True empties the box, unlike the false in chooseTool.
    editor.view().hideTextBox(true);
    addDrawnElement(editor, kToolText, element);
}

CursorShape chooseTool(Editor& editor, int tool)
{
    // The box keeps its text for the next time the text tool places it.
    editor.view().hideTextBox(false);
    selectTool(editor, tool);
    if (tool != kToolSelect) {
        editor.select(0);
        editor.editInteraction().grabbedHandle = 0;
        editor.refresh();
        // The crop tool draws guides while merely hovering, so it needs its snapshot now rather
        // than at the press.
        if (tool == kToolCrop) editor.takeGestureSnapshot();
        return takeCursorShape(editor.editInteraction(), CursorShape::Cross) ? CursorShape::Cross : CursorShape::None;
    }
    return takeCursorShape(editor.editInteraction(), CursorShape::Arrow) ? CursorShape::Arrow : CursorShape::None;
}

CursorShape canvasPress(Editor& editor, Point at)
{
    // The canvas shows the animation playing; editing waits for the stop.
    if (editor.playing()) return CursorShape::None;
    // While a colour is being picked the press goes to the picker and starts no gesture, whatever
    // tool is active.
    if (editor.interaction().pickingColour) {
        pickColour(editor, at);
        return CursorShape::None;
    }
    const int tool = editor.editing().currentTool;
    if (tool == kToolSelect) return selectToolPress(editor, at);
    if (!drawingTool(tool)) return CursorShape::None;
    CanvasInteraction& g = editor.editInteraction();
    // Set before the polygon's early return below, so each further click moves the start of its
    // rubber line while the vertices, box and snapshot stay.
    g.lastPoint = at;
    g.pressPoint = at;
    if (tool == kToolText) {
        // The press point counts towards the top-left only.
        g.minPoint = at;
        g.maxPoint = Point{0, 0};
    } else if (isPathTool(tool)) {
        // A polygon in progress goes on from its vertices.
        if (!g.pathPoints.empty()) return CursorShape::None;
        g.pathPoints = {at};
        g.canClose = false;
        g.hasEnoughVertices = false;
        g.minPoint = at;
        g.maxPoint = Point{0, 0};
    } else {
        g.minPoint = g.maxPoint = at;
        // A release without a move crops nothing rather than the last drag.
        g.cropRect = RectI{at.x, at.y, at.x, at.y};
    }
    // Taken before pointerDown is set, since moves from then on draw previews.
    editor.takeGestureSnapshot();
    g.pointerDown = true;
    return CursorShape::None;
}

CursorShape canvasMove(Editor& editor, Point at, bool shift)
{
    if (editor.playing()) return CursorShape::None;
    // The picking pointer stays until picking ends.
    if (editor.interaction().pickingColour) return CursorShape::None;
    const int tool = editor.editing().currentTool;
    if (tool == kToolSelect) return selectToolMove(editor, at, shift);
    CanvasInteraction& g = editor.editInteraction();
    // Stored even for tools that draw nothing; shapeElementFromGesture reads it as the end of the
    // drag.
    g.pointerPos = at;
    if (!drawingTool(tool)) return CursorShape::None;
    if (!g.pointerDown) {
        if (tool == kToolCrop) {
            editor.showPreview([&](cv::Mat& preview) { drawCropGuides(preview, at); });
            return CursorShape::None;
        }
        return takeCursorShape(g, CursorShape::Pencil) ? CursorShape::Pencil : CursorShape::None;
    }
    // The box only ever grows during a gesture. A rectangle pressed at (50, 60) and moved to (30,
    // 80) has the corners (30, 60) and (50, 80).
    g.minPoint = Point{std::min(g.minPoint.x, at.x), std::min(g.minPoint.y, at.y)};
    g.maxPoint = Point{std::max(g.maxPoint.x, at.x), std::max(g.maxPoint.y, at.y)};
    CursorShape shape = CursorShape::None;
    // The function writes shape by reference, so it must have run before the next line reads it.
    // The preview also updates the gesture that canvasRelease builds from.
    editor.showPreview([&](cv::Mat& preview) { shape = drawToolPreview(preview, tool, g, at, editor.format()); });
    return takeCursorShape(g, shape) ? shape : CursorShape::None;
}

CursorShape canvasRelease(Editor& editor, Point at)
{
    if (editor.playing()) return CursorShape::None;
    const int tool = editor.editing().currentTool;
    if (tool == kToolSelect) return selectToolRelease(editor, at);
    CanvasInteraction& g = editor.editInteraction();
    g.pointerPos = at;
    // A release with no recorded press, or with a tool that does not draw, makes nothing and
    // leaves the button state cleared.
    if (!g.pointerDown || !drawingTool(tool)) {
        g.pointerDown = false;
        return CursorShape::None;
    }
    const int frame = editor.editing().currentFrame;
    if (tool == kToolCrop) {
        g.pointerDown = false;
        cropCanvas(editor);
        return CursorShape::None;
    }
    if (tool == kToolText) {
        g.pointerDown = false;
        // No element is made yet: commitText does that later from the same corners.
        editor.view().showTextBox(g.minPoint.x, g.minPoint.y, g.maxPoint.x - g.minPoint.x, g.maxPoint.y - g.minPoint.y);
        return CursorShape::None;
    }
    if (isShapeTool(tool)) {
        addDrawnElement(editor, tool, shapeElementFromGesture(editor.document(), tool, g, editor.format(), frame));
    } else if (tool == kToolPolygon) {
        // pointerDown stays true on this path, so moves between clicks keep drawing the rubber
        // line. A first drag from A to B stores two vertices, a click at C makes three and sets
        // hasEnoughVertices, and only then can a move near A set canClose.
        if (!g.canClose) {
            // Each click adds a vertex; the polygon goes on until a click
            // lands on its first vertex.
            g.pathPoints.push_back(at);
            g.hasEnoughVertices = g.pathPoints.size() > 2;
            return CursorShape::None;
        }
        // The closing click is not stored as a vertex. Path and flags are reset so that the next
        // press begins a new polygon.
        if (g.hasEnoughVertices) {
            addDrawnElement(editor, tool, pathElementFromPoints(editor.document(), tool, g, editor.format(), frame));
            g.pathPoints.clear();
            g.canClose = false;
            g.hasEnoughVertices = false;
        }
    } else {
        // The free line's vertices were gathered by the previews. They must be cleared afterwards,
        // because canvasPress continues any path that is not empty.
        addDrawnElement(editor, tool, pathElementFromPoints(editor.document(), tool, g, editor.format(), frame));
        g.pathPoints.clear();
    }
    g.pointerDown = false;
    return CursorShape::None;
}

}  // namespace tphcq
