// The canvas mouse for every tool of toolbar 2, and choosing a tool. The
// select tool goes on to its own commands; the drawing tools preview on the
// canvas and make one element per gesture, as one undoable step.
#pragma once

#include "document/document.h"
#include "editing/canvas_interaction.h"

#include <string>

namespace tphcq {

class Editor;

// Toolbar 2: the tool the canvas works with from now on. A drawing tool
// clears the selection. Returns the pointer shape to show (None when it is
// already shown).
CursorShape chooseTool(Editor& editor, int tool);

CursorShape canvasPress(Editor& editor, Point at);
CursorShape canvasMove(Editor& editor, Point at, bool shift);
CursorShape canvasRelease(Editor& editor, Point at);

// Ctrl+Enter in the text box: the text (when there is any) becomes a text
// element of the last text-tool drag, as one step, and the box empties.
void commitText(Editor& editor, const std::string& text);

}  // namespace tphcq
