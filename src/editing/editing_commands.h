// Commands of the canvas tools and the canvas size.
#pragma once

#include <string>

namespace tphcq {

class Editor;

// Toolbar 2: the tool the canvas works with from now on.
void selectTool(Editor& editor, int tool);

// The canvas takes the size (bounded like every canvas), as one step.
void resizeCanvas(Editor& editor, int width, int height);
// The canvas's size grips let go at that size: the canvas takes it, except
// with the crop tool, where only the control and the boxes changed.
void releaseCanvasGrips(Editor& editor, int width, int height);

// Enter in "画板宽框" or "画板高框": both texts read as integers, values
// below 1 taken as 1; a size beyond what the editor makes is refused with a
// message rather than quietly shrunk. Then the canvas is shown again.
void applyCanvasSizeText(Editor& editor, const std::string& widthText, const std::string& heightText);

// The message for a canvas size beyond the limit.
std::string canvasTooLargeMessage();

}  // namespace tphcq
