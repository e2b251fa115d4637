// Bringing the editor up and down.
#pragma once

#include <memory>
#include <string>

namespace tphcq {

class Editor;
class Ui;

// An editor with the standard services (the shell, the sound player),
// started up on its folders; the window that shows it attaches itself.
std::unique_ptr<Editor> startEditor(Ui& ui, const std::string& runDir, const std::string& home = {});

// Fixes the folders and settings, makes the empty document and canvas, fills
// the timeline. home (the --home option) redirects settings and working
// folders.
void startUp(Editor& editor, const std::string& runDir, const std::string& home = {});
// Releases what start-up made and empties the temporary picture folder.
void shutDown(Editor& editor);

}  // namespace tphcq
