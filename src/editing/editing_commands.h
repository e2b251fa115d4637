// Commands of the canvas tools and the canvas size.
#pragma once

namespace tphcq {

class Editor;

// Toolbar 2: the tool the canvas works with from now on.
void selectTool(Editor& editor, int tool);

// The canvas takes the size (bounded like every canvas), as one step.
void resizeCanvas(Editor& editor, int width, int height);

}  // namespace tphcq
