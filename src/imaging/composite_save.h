// "合成保存": the current frame, composited without editing marks, written as
// a PNG, JPG or BMP picture.
#pragma once

#include <string>

namespace tphcq {

struct Editor;

// Asks for the path in the shared file dialog, saves, and tells the user
// whether it worked.
void saveComposite(Editor& editor);

// Renders the current frame in output mode and writes it in the format named
// by the path's extension (png, jpg or bmp, any letter case). False when the
// extension is none of those or the file could not be written.
bool saveCompositeFile(Editor& editor, const std::string& path);

// Whether the path's extension names a format the composite is saved in.
bool isCompositeFormat(const std::string& path);

}  // namespace tphcq
