// The select tool on the canvas: press, hover, drag and release, and
// selecting an element. A drag is one undoable step ("移动" or "缩放")
// whose pointer steps are rendered in the background.
#pragma once

#include "document/document.h"
#include "editing/canvas_interaction.h"

namespace tphcq {

class Editor;

// Selects the element (0 for none), draws its frame and handles, and tells
// the windows.
void selectElement(Editor& editor, int index);

// The mouse with the select tool, in canvas pixels. Each returns the
// pointer shape to show now, or None when the shape stays as it is.
CursorShape selectToolPress(Editor& editor, Point at);
CursorShape selectToolMove(Editor& editor, Point at, bool shift);
CursorShape selectToolRelease(Editor& editor, Point at);

// Stores the shape and says whether the canvas must be given it: the
// pointer is only written when it changes.
bool takeCursorShape(CanvasInteraction& interaction, CursorShape shape);

}  // namespace tphcq
