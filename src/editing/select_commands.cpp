/*
 * Lets the select tool hover, move and resize elements. A press picks a handle or an element and
 * opens a gesture, each move applies the distance since the previous one, and the release adds
 * what is left and closes it. The shared CanvasInteraction carries the held handle, the last and
 * pressed points and the button state from one call to the next.
 */
#include "editing/select_commands.h"

#include "editor/editor.h"

namespace tphcq {

namespace {

bool selectToolActive(const Editor& editor) { return editor.editing().currentTool == 0; }

CursorShape shown(Editor& editor, CursorShape shape)
{
    return takeCursorShape(editor.editInteraction(), shape) ? shape : CursorShape::None;
}

// Handle 0 means none. The guard keeps stored rectangles from being hit while no handles are shown
// or nothing is selected.
std::pair<int, CursorShape> handleUnder(const Editor& editor, Point at)
{
    if (!editor.interaction().handlesShown || editor.selectedIndex() < 1) return {0, CursorShape::None};
    return hitTestHandle(editor.interaction().handleRects, at.x, at.y);
}

}  // namespace

bool takeCursorShape(CanvasInteraction& interaction, CursorShape shape)
{
    if (shape == CursorShape::None || shape == interaction.cursorShape) return false;
    interaction.cursorShape = shape;
    return true;
}

void selectElement(Editor& editor, int index)
{
    editor.select(index);
    // A handle number belongs to the element selected before, so it is dropped before the redraw.
    editor.editInteraction().grabbedHandle = 0;
    editor.refresh();
}

CursorShape selectToolPress(Editor& editor, Point at)
{
    if (!selectToolActive(editor)) return CursorShape::None;
    CanvasInteraction& in = editor.editInteraction();
    // lastPoint advances with every drag step, while pressPoint stays put so that the release can
    // tell a drag from a click.
    in.lastPoint = at;
    in.pressPoint = at;
    // The handle under the pointer as the last move left it.
    in.grabbedHandle = handleUnder(editor, in.pointerPos).first;
    // A held handle wins over any element lying under the pointer, so resizing does not switch the
    // selection.
    if (in.grabbedHandle == 0) {
        const int hit = hitTestElement(editor.document(), editor.editing().currentFrame, at.x, at.y, editor.cache());
        // A click on empty canvas keeps the selection: a drag from there
        // still moves the selected element.
        if (hit > 0) selectElement(editor, hit);
    }
    in.pointerDown = true;
    editor.beginGesture();
    return CursorShape::None;
}

CursorShape selectToolMove(Editor& editor, Point at, bool shift)
{
    if (!selectToolActive(editor)) return CursorShape::None;
    CanvasInteraction& in = editor.editInteraction();
    in.pointerPos = at;
    // Without the button this is hovering: a handle's own shape comes first, then the move shape
    // over an element, then the arrow.
    if (!in.pointerDown) {
        const auto [handle, shape] = handleUnder(editor, at);
        in.grabbedHandle = handle;
        if (handle > 0) return shown(editor, shape);
        const int hit = hitTestElement(editor.document(), editor.editing().currentFrame, at.x, at.y, editor.cache());
        return shown(editor, hit > 0 ? CursorShape::SizeAll : CursorShape::Arrow);
    }
    const int index = editor.selectedIndex();
    if (index < 1) {
        editor.requestRefresh();
        return CursorShape::None;
    }
    const int frame = editor.editing().currentFrame;
    const int handle = in.grabbedHandle;
    const Point from = in.lastPoint;
    // Handle 0 moves the element and any other resizes it. The step name must agree with the one
    // used on release. The locals are captured by reference, so the function has to run within
    // this call.
    editor.stepGesture(handle == 0 ? "移动" : "缩放", [&](Document& doc) {
        // State numbers start at 1; below that there is no state to edit for this frame and the
        // step changes nothing.
        const int s = editedStateIndex(doc.element(index), frame);
        if (s > 0) moveResizeStep(doc.editElement(index), s, handle, from, at, shift);
    });
    // The next step measures from here. Moves from x 10 to 14 and then to 20 apply 4 and 6, not 4
    // and 10.
    in.lastPoint = at;
    return CursorShape::None;
}

CursorShape selectToolRelease(Editor& editor, Point at)
{
    if (!selectToolActive(editor)) return CursorShape::None;
    CanvasInteraction& in = editor.editInteraction();
    if (!in.pointerDown) return CursorShape::None;
    in.pointerPos = at;
    const int index = editor.selectedIndex();
    if (index > 0) {
        const int frame = editor.editing().currentFrame;
        const Point from = in.lastPoint;
        in.lastPoint = at;
        // If the last step was at (40, 40) and the button comes up at (43, 41), the position still
        // gets 3 and 1. Without such a rest the gesture is closed with no further edit.
        if (at != from) {
            // The rest of the way, whatever handle was held; the region is
            // left as the last step made it.
            editor.endGesture(in.grabbedHandle == 0 ? "移动" : "缩放", [&](Document& doc) {
                const int s = editedStateIndex(doc.element(index), frame);
                if (s < 1) return;
                FrameState& st = at1(doc.editElement(index).frames, s);
                st.position.x += at.x - from.x;
                st.position.y += at.y - from.y;
            });
        } else {
            editor.endGesture();
        }
        if (at != in.pressPoint) editor.view().selectionChanged();
    }
    in.pointerDown = false;
    return CursorShape::None;
}

}  // namespace tphcq
