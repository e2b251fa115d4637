// Program folder, working folders and file helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tphcq {

struct WorkingFolders {
    std::string runDir;           // folder of the executable, no trailing '/'
    std::string settingsFile;     // ".../tphcq.ini"
    std::string tempImageFolder;  // ".../lstpml"
    std::string exportFolder;     // ".../temporary"
    std::string updateFolder;     // ".../lsml"
    std::string helpFile;         // runDir + "/help.chm"
};

// runDir is the executable's folder. With a home folder, the settings file
// and the working folders all go there; otherwise they sit in runDir, or in
// $XDG_CONFIG_HOME/tphcq and $XDG_CACHE_HOME/tphcq when runDir is not
// writable.
WorkingFolders resolveWorkingFolders(const std::string& runDir, const std::string& home = {});

// Folder of the running executable.
std::string executableFolder();

// The path up to and including its last '/'; empty without one.
std::string folderOf(const std::string& path);
// The text after the last '.'; the whole path when it has none.
std::string extensionOf(const std::string& path);
// The path itself when no such file exists; otherwise base(n)ext for the
// first free n = 1, 2, ...
std::string uniqueFileName(const std::string& path);

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
// Creates the folder and every missing parent. True when it exists after.
bool makeFolders(const std::string& path);
// Deletes every file directly inside the folder; sub-folders are left alone
// and files that cannot be deleted are skipped.
void deleteFilesIn(const std::string& folder);

// Whole file; nullopt when it cannot be read.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path);
// Whether a write waits until the bytes are on the disk. Working files that
// are thrown away at exit (recorded frames in the temporary picture folder)
// need not survive a power loss, and waiting for the disk there would cost
// a recording its rate.
enum class Durability { Flushed, Cached };
// Writes to a temporary file beside the target, flushes it (Flushed) and
// renames it over the target, so a failed write never destroys the previous
// content and no reader ever sees half a file.
bool writeFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size,
                         Durability durability = Durability::Flushed);
inline bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                Durability durability = Durability::Flushed)
{
    return writeFileAtomically(path, bytes.data(), bytes.size(), durability);
}

// Opens a file with the program the desktop associates with it.
bool openWithAssociatedProgram(const std::string& path);

// The version compiled into the program, e.g. "1.0.0.0".
std::string programVersion();

}  // namespace tphcq
