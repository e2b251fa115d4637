// The rules of the editor's own file chooser "选择文件对话框" and the listing
// rules the local folder browser shares with it. What they ask of the disk
// goes through the files port (platform/file_operations.h).
//
// How the chooser's places are found on Linux:
// - Paths use "/"; a folder handed between these functions ends with "/".
// - "我的电脑" lists "/" and the mounted volumes; they play the drives: icon
//   12 for "/" and fixed disks, 13 for removable and other volumes, and they
//   are the roots of the folder tree.
// - "我的文档" is the XDG documents folder, "桌面" the XDG desktop folder,
//   "网上邻居" the XDG public-share folder.
// - "我最近的文档" lists the folders of the files this chooser accepted
//   last, kept in the settings file (section "记录", key "最近目录", folders
//   separated by ",", newest first, at most 10). Its entries and those of
//   "我的电脑" carry full paths, so the place's folder is empty.
// - Shortcuts are the desktop's (symbolic links and ".desktop" link files).
#pragma once

#include "platform/file_operations.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tphcq {

// Puts names with the same extension (compared ignoring case; no "." means
// the empty extension) next to each other, the group of the first name
// first. The names of the first group keep their order; pulling them up may
// move the others, so a later group is ordered as the swaps leave it.
void groupByExtension(std::vector<std::string>& names);

// The texts of the path box that name places rather than folders.
inline constexpr const char* computerPlace = "我的电脑";
inline constexpr const char* documentsPlace = "我的文档";
inline constexpr const char* desktopPlace = "桌面";
inline constexpr const char* networkPlace = "网上邻居";
inline constexpr const char* recentPlace = "我最近的文档";

// The type box, in order; the picture entry is index 2.
const std::vector<std::string>& chooserTypes();

// Icon numbers of the list and the tree. The window turns each into a
// picture; the numbers are what the rules below choose.
enum ChooserIcon : int {
    iconArchive = 0,
    iconText = 1,
    iconHtml = 2,
    iconFolder = 5,
    iconGif = 6,
    iconBitmap = 7,
    iconJpeg = 8,
    iconOtherFile = 9,
    iconProgram = 10,
    iconFlash = 11,
    iconFixedDrive = 12,
    iconOtherDrive = 13,
    iconSettings = 14,
    iconSource = 16,
    iconVideo = 17,
    // Not a number of the table: the window asks the desktop for the file's
    // own icon and falls back to fallbackIconFor.
    iconFromSystem = -1,
};
enum ChooserTreeImage : int {
    treeDrive = 0,
    treeOptical = 1,
    treeDesktop = 2,
    treeFolder = 3,
    treeNetwork = 4,
};

// Extension (lower case) → icon, the table the list's icons come from.
const std::vector<std::pair<std::string, int>>& chooserIconTable();

// What the chooser keeps from one use to the next; owned by whoever
// installs the chooser, so nothing of it is process-wide.
struct ChooserMemory {
    // Folder of the last accepted selection, ending with "/"; empty at first.
    std::string rememberedFolder;
    // The type box entry the last use left selected.
    int typeIndex = 0;
    // The recent folders' text in the settings file; unset reads "" and
    // writes nothing.
    std::function<std::string()> readRecent;
    std::function<void(const std::string&)> writeRecent;
};

// The folders behind the place names.
struct ChooserPlaces {
    std::string documents;  // no trailing "/"
    std::string desktop;
    std::string network;
};
ChooserPlaces systemPlaces();

// The volumes play the drives of the list and the roots of the tree.
inline int volumeIcon(const Volume& v)
{
    return v.mountPoint == "/" || v.kind == VolumeKind::Fixed ? iconFixedDrive : iconOtherDrive;
}
inline int volumeTreeImage(const Volume& v) { return v.kind == VolumeKind::Optical ? treeOptical : treeDrive; }

// The folder, ending with "/", that the path box's text stands for; empty for
// the places whose entries carry full paths ("我的电脑", "我最近的文档").
std::string placeFolder(const std::string& pathBoxText, const ChooserPlaces& places);

// True when the path is listed as a folder: it is one, or its kind can not
// be read (a dangling link, a link loop, no permission); always while the
// path box shows "我的电脑".
bool isChooserFolder(const std::string& path, bool showingComputer = false);
// A file for the preview and the name box: it is not a folder.
bool isChooserFile(const std::string& path);

// The entry's name as the name box shows it: a ".desktop" link without its
// extension.
std::string shortcutDisplayName(const std::string& name, bool shortcut);

// Icon number for a file or folder path; iconFromSystem when the table has
// none for its extension.
int chooserIconFor(const std::string& path);
// The icon when the desktop has none for the file.
int fallbackIconFor(const std::string& path);

// Whether the preview shows the entry: a picture name while fewer than two
// entries are selected.
bool isPreviewName(const std::string& name);

struct ChooserEntry {
    std::string text;
    int icon = iconFolder;
};
struct ChooserListing {
    std::vector<ChooserEntry> entries;
    // Why the folder could not be read; empty when it could.
    std::string error;
};
// The entries of a folder: sub-folders first in descending name order, then
// the files sorted and grouped by extension. Type index 0 keeps every name;
// any other keeps folders and files whose extension the type text lists.
ChooserListing listChooserFolder(const std::string& folder, int typeIndex, const std::string& typeText);
ChooserListing listComputer(const std::vector<Volume>& volumes);
ChooserListing listRecent(const std::vector<std::string>& folders);

// Whether a name passes the type text's patterns ("*.*" passes all).
bool matchesType(const std::string& name, const std::string& typeText);
// The extension a typed name without "." gets: the type text after its last
// ".", without the closing bracket; empty for "*.*".
std::string defaultExtension(const std::string& typeText);

// The first of "新建文件夹", "新建文件夹0", "新建文件夹1" … not taken.
std::string newFolderName(const std::function<bool(const std::string&)>& taken);
// Makes that folder in the folder (ending with "/"); its name, or nullopt
// when it could not be made.
std::optional<std::string> makeNewFolder(const std::string& folder);

// The folder one level up from the path box's text; nullopt at "/" and for
// place names.
std::optional<std::string> upFolder(const std::string& pathBoxText);

// The folder the chooser opens in (no trailing "/" except for "/").
std::string openingFolder(const ChooserMemory& memory, const std::string& initialFolder,
                          const std::string& currentFolder);

// The full path an entry stands for, shortcuts resolved.
std::string entryPath(const std::string& pathBoxText, const std::string& entryText, const ChooserPlaces& places);

// The folder tree's chain for a folder: the volume whose mount point holds
// it and the names below that, outermost first. Nullopt when no volume
// holds it.
struct TreeChain {
    std::string root;
    std::vector<std::string> names;
};
std::optional<TreeChain> treeChainFor(const std::string& folder, const std::vector<Volume>& volumes);
// A tree item's folder from its text and its ancestors' texts, root first.
std::string joinTreePath(const std::vector<std::string>& texts);

// The recent folders kept in the settings.
std::vector<std::string> parseRecentFolders(const std::string& text);
// The kept text with the folders put first (newest first), at most 10.
// Folders holding "," can not be kept in that list and are left out.
std::string addRecentFolders(const std::string& text, const std::vector<std::string>& folders);

// What the window shows when "确定" is pressed.
struct ChooserState {
    std::string pathBoxText;
    std::string nameBoxText;
    std::string typeText;
    std::vector<std::string> selectedTexts;  // in list order
};
struct ChooserAccept {
    bool close = true;
    std::string result;  // paths joined by ";"; empty for nothing
};
// Builds the result; an accepted selection becomes the remembered folder and
// its folders go to the front of the recent list.
ChooserAccept acceptChooser(const ChooserState& state, const ChooserPlaces& places, ChooserMemory& memory);

// Renames an entry of the folder (ending with "/"); never replaces another
// file and never moves it out of the folder. False when nothing was done.
bool renameChooserEntry(const std::string& folder, const std::string& oldName, const std::string& newName);
}  // namespace tphcq
