// The commands on the selected element and on the whole document: delete,
// one layer up, one layer down, clear. Each is one undoable step.
#pragma once

namespace tphcq {

class Editor;

// "删除" (menu, toolbar 2, Delete on the canvas).
void deleteSelected(Editor& editor);
// "上移一层" / "下移一层": the selection follows the element, so repeating
// walks it to the top or the bottom.
void raiseSelected(Editor& editor);
void lowerSelected(Editor& editor);
// "清除" / "清空": no elements and no background picture; canvas size,
// background colour and frames stay. No question asked: undo brings it back.
void clearDocument(Editor& editor);

}  // namespace tphcq
