// The local folder browser on the property window's "文件" tab: which
// entries a folder shows, with which icons, what a double-click on an entry
// does, and the folder history kept in the settings file.
#pragma once

#include <string>
#include <vector>

namespace tphcq {

// Icon numbers of the list's own image list.
constexpr int kFolderIcon = 0;
constexpr int kOtherFileIcon = 4;
constexpr int kProgramIcon = 5;
// How many pictures the list starts with (icons 0 … 11); icons taken from
// files are appended after them.
constexpr int kLocalIconCount = 12;
// localIconFor's answer for a file whose own icon is to be shown: the window
// asks the desktop for it and appends it to the image list.
constexpr int kOwnFileIcon = -1;

struct LocalEntry {
    std::string name;
    int icon = kFolderIcon;  // or kOwnFileIcon
    friend bool operator==(const LocalEntry&, const LocalEntry&) = default;
};

// The folder with one "/" at its end, as entry names are appended to it.
std::string localFolderPrefix(const std::string& folder);

// A BMP, PNG or JPG picture by the name's extension, ignoring case.
bool isLocalPicture(const std::string& name);

// Whether the path is shown as a folder: an existing folder; a missing path
// unless it ends in an extension of at most four characters.
bool isFolderEntry(const std::string& path);

// The icon number for the path from the list's table, or kOwnFileIcon.
int localIconFor(const std::string& path);
// The icon shown when the file's own icon cannot be had.
int localFallbackIcon(const std::string& path);

// The entries of the folder: its sub-folders in descending name order, then
// its pictures grouped by extension. A folder that cannot be read gives no
// entries.
std::vector<LocalEntry> refreshLocalList(const std::string& folder);

// What a double-click on an entry does.
enum class LocalEntryKind { Folder, Picture, Other };
LocalEntryKind localEntryKind(const std::string& folder, const std::string& name);

// The folders of the history text ("a,b,c"), empty ones left out.
std::vector<std::string> splitFolderHistory(const std::string& text);

struct FolderHistoryUpdate {
    std::string text;       // what the settings file gets: current first
    bool addCurrent = false;  // the current folder is new to the list
};
// The history after a folder was browsed to: the current folder followed by
// the other folders among the list's first eleven.
FolderHistoryUpdate saveFolderHistory(const std::string& current, const std::vector<std::string>& items);

}  // namespace tphcq
