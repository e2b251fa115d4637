/*
 * Changes the canvas size from typed text, from a given size or from the grips. Typed sizes beyond
 * the limits are refused, while the other two routes pass through boundedCanvas. Each accepted
 * size goes through Editor::change under the same step name.
 */
#include "editing/editing_commands.h"

#include "editing/drawing_tools.h"
#include "editor/editor.h"
#include "document/text_values.h"
#include "platform/ui.h"

#include <algorithm>

namespace tphcq {

std::string canvasTooLargeMessage()
{
    return "画板尺寸过大：每边最多" + std::to_string(kMaxCanvasSide) + "像素，总共最多" +
           std::to_string(kMaxCanvasPixels) + "像素";
}

void applyCanvasSizeText(Editor& editor, const std::string& widthText, const std::string& heightText)
{
    // Held as long long so that the product checked against the pixel limit is not computed in
    // int.
    const long long width = std::max(1, parseLeadingInt(widthText));
    const long long height = std::max(1, parseLeadingInt(heightText));
    if (width > kMaxCanvasSide || height > kMaxCanvasSide || width * height > kMaxCanvasPixels) {
        editor.ui().showMessage(canvasTooLargeMessage());
        // The boxes go back to the size the canvas has.
        editor.view().documentChanged();
        return;
    }
    // When change reports that nothing was changed, the canvas is still redrawn through refresh.
    if (!editor.change("画板大小", [&](Document& doc) {
            doc.canvas = Canvas{static_cast<int>(width), static_cast<int>(height)};
        }))
        editor.refresh();
}

void selectTool(Editor& editor, int tool) { editor.setCurrentTool(tool); }

void resizeCanvas(Editor& editor, int width, int height)
{
    const Canvas canvas = boundedCanvas(width, height);
    editor.change("画板大小", [&](Document& doc) { doc.canvas = canvas; });
}

void releaseCanvasGrips(Editor& editor, int width, int height)
{
    // With the crop tool active the document's canvas is left alone.
    if (editor.editing().currentTool != kToolCrop) resizeCanvas(editor, width, height);
}

}  // namespace tphcq
