// Commands of the background removal tool: opening it, colour picking on the
// canvas, and the removal as one undoable step.
#pragma once

#include "editing/canvas_interaction.h"
#include "tools/background_removal.h"

#include <optional>

namespace tphcq {

class Editor;

// "背景色去除": the tool works on a selected element; says so and returns
// false when there is none.
bool openBackgroundRemoval(Editor& editor);

// "提取背景色" checked: picking starts over from an empty range. Returns the
// canvas pointer to show.
CursorShape startPicking(Editor& editor);
// Unchecked, or the window closed.
void stopPicking(Editor& editor);

// A canvas press while picking: the colour shown at the point widens the
// picked range. False when the point is off the canvas image.
bool pickColour(Editor& editor, Point at);

// "以左上角色去除": each picture of the selected element loses the exact
// colour of its own top-left pixel. Returns the masks of the first picture
// for the preview windows; nothing when nothing was removed (the reason was
// said).
std::optional<RemovalResult> removeTopLeftColour(Editor& editor);

// "以设置色去除": the selected element's pictures lose the colours within
// lower..upper. False when nothing was removed (the reason was said).
bool removeColourRange(Editor& editor, HsvRange lower, HsvRange upper);

}  // namespace tphcq
