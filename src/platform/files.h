// Program folder, working folders and file helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tphcq {

struct WorkingFolders {
    std::string runDir;           // folder of the executable, no trailing '/'
    // The program's own files (the guide): runDir in a build folder, where
    // they sit beside the program; <prefix>/share/tphcq of an installed
    // program (runDir + "/../share/tphcq", so an unpacked package works
    // where it lies).
    std::string dataDir;
    // The program runs installed: its files came from dataDir under the
    // prefix, not from beside it. runDir is then a system folder the package
    // manager keeps (/usr/bin); the editor puts nothing there even when it
    // could (run as root).
    bool installed = false;
    std::string settingsFile;     // ".../tphcq.ini"
    std::string tempImageFolder;  // ".../lstpml"
    std::string exportFolder;     // ".../temporary"
    std::string updateFolder;     // ".../lsml"
    std::string helpFile;         // dataDir + "/guide/index.html", the user guide
    // The program's own folder for a dialog that looks there: runDir
    // beside a program that keeps its files there, the user's home for an
    // installed one (or one whose folder it cannot write), which would
    // otherwise open a system folder like /usr/bin. The user's files start
    // in the user's folders instead (userStartFolder).
    std::string dialogFolder;
};

// runDir is the executable's folder. With a home folder, the settings file
// and the working folders all go there; otherwise they sit in runDir, or in
// $XDG_CONFIG_HOME/tphcq and $XDG_CACHE_HOME/tphcq when the program is
// installed or runDir is not writable.
WorkingFolders resolveWorkingFolders(const std::string& runDir, const std::string& home = {});

// Folder of the running executable.
std::string executableFolder();

// The path up to and including its last '/'; empty without one.
std::string folderOf(const std::string& path);
// Why a file could not be written, for a user, from the error number:
// "没有写入权限", "磁盘已满", "文件夹不存在", ...
std::string writeProblem(int error);
// Empty when a new file can be made in the path's folder under the path's
// name; else why not (the folder is missing, not writable, full, ...). The
// probe file is removed again.
std::string creationProblem(const std::string& path);
// The path after its last '/': the file's own name.
std::string fileNameOf(const std::string& path);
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

// Whole file; nullopt when it cannot be read or is no regular file (a
// folder, a device, a FIFO or a socket is never opened for reading, so it
// can neither hang nor stream without end).
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path);

// The largest file of each kind a user may hand the editor, refused before a
// byte is read. Each is what its reader can make use of:
// - a picture: the largest picture the decoder accepts (kMaxPicturePixels,
//   2^26) stored uncompressed at the widest sample it takes (four 16-bit
//   channels), plus 1 MiB of headers and palette;
// - a draft: 1 GiB, the draft held in memory whole beside its decoded
//   pictures (every picture block of it is below the reader's 2 GiB);
// - a sound: 2 GiB, what a self-playing animation's package can carry;
// - the settings file: 1 MiB of "key=value" lines.
inline constexpr std::uint64_t kMaxPictureFileBytes = (std::uint64_t{1} << 26) * 8 + (std::uint64_t{1} << 20);
inline constexpr std::uint64_t kMaxDraftFileBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxSoundFileBytes = std::uint64_t{2} << 30;
inline constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t{1} << 20;

struct FileRead {
    std::optional<std::vector<std::uint8_t>> bytes;
    // Why there are none, for a user: "无法读取文件", "不是普通文件（…）",
    // "文件太大（…）".
    std::string error;
    explicit operator bool() const { return bytes.has_value(); }
};
// Regular files only, opened without waiting (a FIFO never blocks the open)
// and refused before reading when larger than maxBytes. A file that grows
// past maxBytes while it is read is refused too.
FileRead readFileUpTo(const std::string& path, std::uint64_t maxBytes);
// The same checks without reading: empty when the path names a regular
// file of at most maxBytes, else why not.
std::string regularFileProblem(const std::string& path, std::uint64_t maxBytes);
// Whether a write waits until the bytes are on the disk. Working files that
// are thrown away at exit (recorded frames in the temporary picture folder)
// need not survive a power loss, and waiting for the disk there would cost
// a recording its rate.
enum class Durability { Flushed, Cached };
// Who may read a written file: everybody (a saved draft or picture), or its
// owner alone (work the user has not chosen to keep, such as recovery files).
enum class Readers { Everyone, OwnerOnly };
// Writes to a temporary file beside the target, flushes it (Flushed) and
// renames it over the target, so a failed write never destroys the previous
// content and no reader ever sees half a file.
bool writeFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size,
                         Durability durability = Durability::Flushed, Readers readers = Readers::Everyone);
inline bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                Durability durability = Durability::Flushed, Readers readers = Readers::Everyone)
{
    return writeFileAtomically(path, bytes.data(), bytes.size(), durability, readers);
}

// Opens a file with the program the desktop associates with it.
bool openWithAssociatedProgram(const std::string& path);

// The version compiled into the program, e.g. "1.0.0.0".
std::string programVersion();

}  // namespace tphcq
