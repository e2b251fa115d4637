// What the desktop does to files and folders beyond reading and writing them:
// folder listings, what a path leads to, shortcuts, the mounted volumes, the
// user's own folders, the trash, renames and new folders.
//
// On Linux, shortcuts are symbolic links and ".desktop" link files
// (Type=Link with a URL=); the volumes are those of /proc/self/mounts; the
// user's folders are the XDG ones; the trash is the desktop's trash.
#pragma once

#include <string>
#include <vector>

namespace tphcq {

// The process's current folder, no trailing "/" except for "/".
std::string currentFolder();

struct FolderNames {
    std::vector<std::string> names;
    // Why the folder could not be read; empty when it could. A folder that
    // fails part way lists nothing, never half of itself.
    std::string error;
};
// The names in the folder in ascending byte order; hidden ones (a leading
// ".") are left out, as the desktop's own file windows do.
FolderNames listFolderNames(const std::string& folder);

// What a path leads to, links followed. Nothing: it is not there, or what it
// is can not be read (a dangling link, a loop of links, no permission).
enum class EntryKind { Nothing, Folder, File };
EntryKind entryKind(const std::string& path);
// Whether anything has this name, a dangling link included.
bool entryExists(const std::string& path);

// A symbolic link or a ".desktop" file of Type=Link.
bool isShortcut(const std::string& path);
// A ".desktop" file of Type=Link only: the file system does not follow these
// by itself.
bool isLinkFile(const std::string& path);
// The shortcut's target; the path itself when it is no shortcut or its
// target can not be found.
std::string resolveShortcut(const std::string& path);

enum class VolumeKind { Fixed, Removable, Optical, Other };
struct Volume {
    std::string mountPoint;
    VolumeKind kind = VolumeKind::Fixed;
};
// The volumes of a mounts table (the text of /proc/self/mounts): "/" first,
// then the others by mount point; pseudo and system file systems left out.
std::vector<Volume> parseMounts(const std::string& mountsText);
// The volumes mounted now that are folders.
std::vector<Volume> readVolumes();

// The user's documents, desktop and public-share folders, no trailing "/".
// The public-share folder is $HOME/Public when the desktop names none.
struct UserFolders {
    std::string documents;
    std::string desktop;
    std::string publicShare;
    std::string pictures;  // the XDG pictures folder when it exists, else home
};
UserFolders userFolders();

// The kinds of file a dialog opens for, each with its own folder of the
// user's.
enum class UserFileKind { Pictures, Documents, Videos };
// Where a file dialog opens when no folder is remembered for it: the user's
// XDG folder for that kind (pictures, documents, videos; from
// $XDG_CONFIG_HOME/user-dirs.dirs, else the desktop's default) when it
// exists, else home. Never the program's own folder or the process's
// working folder, which a newcomer would not look in.
std::string userStartFolder(UserFileKind kind);

// Moves the path (a folder with everything in it) to the desktop's trash, so
// it can be restored. False when it is still where it was.
bool moveToTrash(const std::string& path);

// Renames a file or folder; never replaces anything already called `to`,
// even something made between a look and the rename. False when nothing was
// done.
bool renameWithoutReplacing(const std::string& from, const std::string& to);

// Makes one folder, its parent already there. Taken: something has that
// name already (another program may take it between a look and the make).
enum class FolderMade { Made, Taken, Failed };
FolderMade makeFolder(const std::string& path);

}  // namespace tphcq
