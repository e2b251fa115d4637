/*
 * Decides where the program keeps its files, splits and builds path names, and reads and writes
 * whole files with errors fit to show the user. resolveWorkingFolders() derives the settings,
 * cache, data and dialog folders from the program's own folder, the environment and an optional
 * home; it only computes paths and creates nothing. The reading side shares two checks, kind and
 * size, between regularFileProblem(), which never opens the file, and readFileUpTo(), which
 * applies them to the file it has opened. Writing goes through a temporary file that replaces the
 * target only when complete.
 */
#include "platform/files.h"

#include <QDesktopServices>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace tphcq {
namespace {

std::string envOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset, so no path is built on an empty folder.
    return (v && *v) ? std::string(v) : fallback;
}

bool writableFolder(const std::string& dir)
{
    // A folder that does not exist fails this as well, not just one without permission.
    return ::access(dir.c_str(), W_OK) == 0;
}

std::string stripTrailingSlash(std::string p)
{
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Beside the program first, so a build folder keeps its own guide whatever
// is installed; then the share folder of the prefix the program is in.
std::string dataFolderFor(const std::string& runDir)
{
    if (runDir.empty() || folderExists(runDir + "/guide")) return runDir;
    // For "/usr/bin" the parent is "/usr", which gives "/usr/share/tphcq". When that isn't there
    // either, the program's own folder is the answer.
    const std::string share = (fs::path(runDir).parent_path() / "share" / "tphcq").lexically_normal().string();
    return folderExists(share) ? share : runDir;
}

}  // namespace

WorkingFolders resolveWorkingFolders(const std::string& runDirIn, const std::string& home)
{
    WorkingFolders f;
    f.runDir = stripTrailingSlash(runDirIn);
    f.dataDir = dataFolderFor(f.runDir);
    // Installed means only that the data was found in the share folder and not beside the program.
    f.installed = f.dataDir != f.runDir;
    f.helpFile = f.dataDir + "/guide/index.html";
    std::string configDir = f.runDir;
    std::string cacheDir = f.runDir;
    // Decides whether the user's own folders are used: a program that can write beside itself
    // keeps its files there, but an installed one never does by default, even if its folder is
    // writable.
    const bool systemFolder = f.installed || !writableFolder(f.runDir);
    f.dialogFolder = systemFolder ? stripTrailingSlash(envOr("HOME", f.runDir)) : f.runDir;
    // A given home replaces the settings and cache folders in each case; dialogFolder and the data
    // folder do not depend on it.
    if (!home.empty()) {
        configDir = cacheDir = stripTrailingSlash(home);
    } else if (systemFolder) {
        const std::string userHome = envOr("HOME", "/tmp");
        // With HOME=/home/a and no XDG_CONFIG_HOME the settings file becomes
        // "/home/a/.config/tphcq/tphcq.ini".
        configDir = envOr("XDG_CONFIG_HOME", userHome + "/.config") + "/tphcq";
        cacheDir = envOr("XDG_CACHE_HOME", userHome + "/.cache") + "/tphcq";
    }
    f.settingsFile = configDir + "/tphcq.ini";
    f.tempImageFolder = cacheDir + "/lstpml";
    f.exportFolder = cacheDir + "/temporary";
    f.updateFolder = cacheDir + "/lsml";
    return f;
}

std::string executableFolder()
{
    std::error_code ec;
    // The kernel's link names the running binary, however it was started: through PATH, a symlink
    // or from another folder.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path().string();
    return exe.parent_path().string();
}

// Keeps the trailing "/", so a name can be appended directly: "a/b.png" gives "a/". A path without
// "/" gives an empty string, which writeFileAtomically() turns into "./".
std::string folderOf(const std::string& path)
{
    const auto pos = path.rfind('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string extensionOf(const std::string& path)
{
    const auto pos = path.rfind('.');
    // A path without a dot comes back whole, not as an empty string.
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string uniqueFileName(const std::string& path)
{
    if (!fileExists(path)) return path;
    const auto dot = path.rfind('.');
    const std::string base = dot == std::string::npos ? path : path.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
    // The number goes before the extension: if "a.png" and "a(1).png" exist, the result is
    // "a(2).png".
    for (int n = 1;; ++n) {
        std::string candidate = base + "(" + std::to_string(n) + ")" + ext;
        if (!fileExists(candidate)) return candidate;
    }
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool folderExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool makeFolders(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(stripTrailingSlash(path), ec);
    // Looking afterwards answers for both cases: a folder that was already there counts as
    // success, and a file in its place does not.
    return folderExists(path);
}

void deleteFilesIn(const std::string& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which ends the loop: a file that can't be deleted is passed over and
        // the rest still go.
        std::error_code ignored;
        // Subfolders and their contents stay. A link to a folder is removed as a link, and its
        // target is left alone.
        if (it->is_regular_file(ignored) || it->is_symlink(ignored)) fs::remove(it->path(), ignored);
    }
}

namespace {

const char* const kCannotRead = "无法读取文件";

// Empty means a regular file; callers use the text itself as the test.
std::string kindProblem(mode_t mode)
{
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "不是普通文件（是文件夹）";
    if (S_ISFIFO(mode)) return "不是普通文件（是管道）";
    if (S_ISSOCK(mode)) return "不是普通文件（是套接字）";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "不是普通文件（是设备）";
    return "不是普通文件";
}

std::string sizeProblem(std::uint64_t size, std::uint64_t maxBytes)
{
    // The limit is inclusive: a file of exactly maxBytes passes.
    if (size <= maxBytes) return {};
    return "文件太大（" + std::to_string(size) + " 字节，最多 " + std::to_string(maxBytes) + " 字节）";
}

// Owns one descriptor and closes it on every way out of a function. A negative value stands for a
// failed open and is not closed; copying is barred because two owners would close the same number
// twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

// A look ahead, links followed, with an empty string for no problem. The file may change
// afterwards, so readFileUpTo() repeats both checks itself.
std::string regularFileProblem(const std::string& path, std::uint64_t maxBytes)
{
    struct stat st {};
    // stat, not open: a device or FIFO is judged by its kind alone.
    if (::stat(path.c_str(), &st) != 0) return kCannotRead;
    if (auto why = kindProblem(st.st_mode); !why.empty()) return why;
    return sizeProblem(static_cast<std::uint64_t>(st.st_size), maxBytes);
}

FileRead readFileUpTo(const std::string& path, std::uint64_t maxBytes)
{
    FileRead result;
    // O_NONBLOCK: opening a FIFO nobody writes to would wait for a writer.
    // The kind is checked on the opened file, so a path swapped for a FIFO
    // after a check is still caught.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        struct stat st {};
        // A socket cannot be opened at all; say what it is.
        const bool known = ::stat(path.c_str(), &st) == 0;
        result.error = known && !kindProblem(st.st_mode).empty() ? kindProblem(st.st_mode) : kCannotRead;
        return result;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        result.error = kCannotRead;
        return result;
    }
    if (auto why = kindProblem(st.st_mode); !why.empty()) {
        result.error = why;
        return result;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (auto why = sizeProblem(size, maxBytes); !why.empty()) {
        result.error = why;
        return result;
    }
    // Regular files ignore O_NONBLOCK; reads simply block on the disk.
    std::vector<std::uint8_t> bytes;
    // Room is asked for up front, so a file too big for memory is reported as unreadable before
    // its first byte is read.
    try {
        bytes.reserve(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        result.error = kCannotRead;
        return result;
    }
    std::uint8_t chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        // A signal interrupted the read before it got data; nothing is lost by asking again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.error = kCannotRead;
            return result;
        }
        if (n == 0) break;
        // Counts what really arrives, because a file can grow after fstat. With maxBytes 100000
        // and a file that grew from 90000 to 110000 bytes, reads of 65536 and 44464 come to
        // 110000, and the file is refused.
        if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            result.error = sizeProblem(bytes.size() + static_cast<std::size_t>(n), maxBytes);
            return result;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // The bytes are handed over only here, so a read that fails half way returns its error and no
    // partial contents.
    result.bytes = std::move(bytes);
    return result;
}

std::string writeProblem(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return "没有写入权限";
    case EROFS: return "磁盘是只读的";
    case ENOSPC:
    case EDQUOT: return "磁盘已满";
    case ENOENT:
    case ENOTDIR: return "文件夹不存在";
    case EISDIR: return "同名的文件夹已存在";
    case ENAMETOOLONG: return "文件名太长";
    default: return std::string("无法写入文件（") + std::strerror(error) + "）";
    }
}

std::string creationProblem(const std::string& path)
{
    // O_EXCL makes the open fail when the name is taken, so an existing file is neither emptied
    // nor reached by the unlink below, which removes only what this call made.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644));
    if (fd.get() < 0) return writeProblem(errno);
    ::unlink(path.c_str());
    return {};
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path)
{
    return readFileUpTo(path, std::numeric_limits<std::uint64_t>::max()).bytes;
}

// Writes a temporary file and renames it over the target, so another program sees the old contents
// or the new, never a mixture. On failure the temporary file is removed and the target stays as it
// was.
bool writeFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size, Durability durability,
                         Readers readers)
{
    // The temporary file must lie in the target's own folder, since rename can't cross file
    // systems.
    const std::string dir = folderOf(path).empty() ? std::string("./") : folderOf(path);
    std::string tmpl = dir + ".tphcq-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that the name does not come to point at contents the disk has
    // yet to receive.
    if (ok && durability == Durability::Flushed && ::fsync(fd) != 0) ok = false;
    // mkstemp creates 0600; a saved file should read like any other.
    if (ok && readers == Readers::Everyone) ::fchmod(fd, 0644);
    // Closed even after a failure. Some file systems report a failed write only here, so the
    // result counts too.
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmpl.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmpl.c_str());
    return ok;
}

bool openWithAssociatedProgram(const std::string& path)
{
    // fromLocalFile keeps characters such as "#" and "?" as part of the name, where parsing the
    // path as a URL would split it there.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::string programVersion() { return TPHCQ_VERSION; }

}  // namespace tphcq
