#include "editing/editing_commands.h"

#include "app/editor.h"

namespace tphcq {

void selectTool(Editor& editor, int tool) { editor.editing.currentTool = tool; }

void resizeCanvas(Editor& editor, int width, int height)
{
    const Canvas canvas = boundedCanvas(width, height);
    editor.change("画板大小", [&](Document& doc) { doc.canvas = canvas; });
}

}  // namespace tphcq
