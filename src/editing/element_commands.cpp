/*
 * Runs the delete, layer and clear commands, each doing nothing during playback and making its
 * edit in one Editor::change call. Selection and camera references are dropped before the elements
 * they point to are removed.
 */
#include "editing/element_commands.h"

#include "editor/editor.h"
#include "platform/ui.h"

namespace tphcq {

namespace {

const char* const kChooseElement = "请选择欲操作的元素";

}  // namespace

void deleteSelected(Editor& editor)
{
    if (editor.playing()) return;
    const int index = editor.selectedIndex();
    // Read before select(0), since the removal below still needs the old number.
    if (index <= 0) {
        editor.ui().showMessage("请选择欲删除的元素");
        return;
    }
    editor.select(0);
    // The camera's element is known by its id, so no index needs looking up
    // again after the list changed.
    if (editor.editing().cameraElement == editor.document().idAt(index)) editor.setCameraElement(0);
    editor.change("删除", [index](Document& doc) { doc.removeElement(index); });
}

void raiseSelected(Editor& editor)
{
    if (editor.playing()) return;
    const int index = editor.selectedIndex();
    if (index < 1) {
        editor.ui().showMessage(kChooseElement);
        return;
    }
    // Numbers start at 1 and the highest is the top layer: of three elements, number 3 is refused
    // and number 2 swaps with 3.
    if (index >= editor.document().elementCount()) {
        editor.ui().showMessage("已到最上一层");
        return;
    }
    editor.change("上移一层", [index](Document& doc) { doc.swapElements(index, index + 1); });
}

void lowerSelected(Editor& editor)
{
    if (editor.playing()) return;
    const int index = editor.selectedIndex();
    if (index < 1) {
        editor.ui().showMessage(kChooseElement);
        return;
    }
    if (index < 2) {
        editor.ui().showMessage("已到最下一层");
        return;
    }
    editor.change("下移一层", [index](Document& doc) { doc.swapElements(index, index - 1); });
}

void clearDocument(Editor& editor)
{
    if (editor.playing()) return;
    // Both would otherwise refer to elements that the next step removes.
    editor.select(0);
    editor.setCameraElement(0);
    editor.change("清除", [](Document& doc) { clearElementsAndBackground(doc); });
}

}  // namespace tphcq
