// Commands of the local folder browser on the "文件" tab.
#pragma once

#include "import/local_folder.h"
#include "platform/files.h"

#include <functional>
#include <string>
#include <vector>

namespace tphcq {

class Editor;

// What the tab shows: the folder box's text and list, and the entries of the
// folder listed last. The window keeps one and shows it; the document never
// holds it.
struct LocalFolderState {
    std::string folder;
    std::vector<std::string> history;
    std::vector<LocalEntry> entries;
};

// How a file that is neither folder nor picture is opened.
using OpenWithProgram = std::function<bool(const std::string& path)>;

// The folders of "shuji"/"本地目录" (the process's current folder when the
// key is missing), empty entries left out.
std::vector<std::string> readFolderHistory(const Editor& editor);

// At start-up: the history in the box's list, the first folder shown and
// listed.
LocalFolderState startLocalFolder(const Editor& editor);

// Shows the folder in the box and lists it.
void showLocalFolder(LocalFolderState& state, const std::string& folder);

// The current folder goes first into "shuji"/"本地目录", followed by the
// other folders among the list's first eleven; a folder new to the list is
// added at its end.
void saveFolderHistory(Editor& editor, LocalFolderState& state);

// "浏览": the folder dialog starting at the current folder; a chosen folder
// is shown, listed and saved in the history. False when nothing was chosen.
bool browseLocalFolder(Editor& editor, LocalFolderState& state);

enum class LocalOpenResult {
    EnteredFolder,
    AddedPicture,
    PictureNotAdded,  // said in a message
    Opened,
    NotOpened,
};

// A double-click on the entry: a folder is entered; a picture becomes a
// picture element in the current frame (one undoable step "添加图片"),
// kept in memory or copied to the temporary folder as the storage mode
// says; anything else is opened with its associated program.
LocalOpenResult openLocalEntry(Editor& editor, LocalFolderState& state, const std::string& name,
                               const OpenWithProgram& open = openWithAssociatedProgram);

}  // namespace tphcq
