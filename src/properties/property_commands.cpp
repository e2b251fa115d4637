#include "properties/property_commands.h"

#include "editor/editor.h"
#include "properties/property_grid.h"

namespace tphcq {

namespace {

// The change that writes the value into the element selected when the edit
// was made; the element is found again in the copy being changed.
std::function<void(Document&)> writeProperty(Editor& editor, int index, const std::string& rowName,
                                             const std::string& text, int number)
{
    const int frame = editor.editing().currentFrame;
    PictureCache& cache = editor.cache();
    return [=, &cache](Document& doc) {
        if (!doc.hasElement(index)) return;
        applyProperty(doc.editElement(index), frame, rowName, text, number, doc.frameCount(), doc.frameDurationMs,
                      cache);
    };
}

}  // namespace

std::string propertyStepName(const std::string& rowName) { return "修改属性：" + rowName; }

bool editSelectedProperty(Editor& editor, const std::string& rowName, const std::string& text, int number)
{
    const int index = editor.selectedIndex();
    if (index < 1) return false;
    return editor.change(propertyStepName(rowName), writeProperty(editor, index, rowName, text, number));
}

void previewSelectedProperty(Editor& editor, const std::string& rowName, const std::string& text, int number)
{
    const int index = editor.selectedIndex();
    if (index < 1) return;
    editor.stepGesture(propertyStepName(rowName), writeProperty(editor, index, rowName, text, number));
}

bool commitPropertyPreview(Editor& editor) { return editor.endGesture(); }

}  // namespace tphcq
