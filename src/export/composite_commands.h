// "合成保存": the current frame saved as one picture.
#pragma once

#include "platform/result.h"

#include <string>

namespace tphcq {

class Editor;

// "合成保存": asks for the path in the shared file dialog, saves, and tells
// the user whether it worked.
void saveComposite(Editor& editor);
// Renders the current frame in output mode and writes it in the format named
// by the path's extension (png, jpg or bmp, any letter case).
Result saveCompositeFile(Editor& editor, const std::string& path);

}  // namespace tphcq
