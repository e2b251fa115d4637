// Bringing the editor up and down.
#pragma once

#include <string>

namespace tphcq {

struct Editor;

// Fixes the folders and settings, makes the empty document and canvas, fills
// the frame list. home (the --home option) redirects settings and working
// folders.
void startUp(Editor& editor, const std::string& runDir, const std::string& home = {});
// Releases what start-up made and empties the temporary picture folder.
void shutDown(Editor& editor);

}  // namespace tphcq
