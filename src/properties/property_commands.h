// Commands of the property grid: an edited value written into the selected
// element, each edit one undoable step named after its row
// ("修改属性：左边"), and a slider drag recorded as one step on release.
#pragma once

#include <string>

namespace tphcq {

class Editor;

// The undo step an edit of the row makes.
std::string propertyStepName(const std::string& rowName);

// Writes the value into the selected element (its state in the current
// frame for per-frame rows) and shows the result. False when nothing is
// selected or the value was already there (no step is recorded).
bool editSelectedProperty(Editor& editor, const std::string& rowName, const std::string& text, int number);

// One step of a slider drag on the selected element, shown by a background
// render; nothing when nothing is selected.
void previewSelectedProperty(Editor& editor, const std::string& rowName, const std::string& text, int number);
// The end of the drag: the steps so far become one undoable step. False
// when no drag was under way or it ended where it began.
bool commitPropertyPreview(Editor& editor);

}  // namespace tphcq
