#include "platform/files.h"

#include <QDesktopServices>
#include <QUrl>

#include <cstdio>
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
    return (v && *v) ? std::string(v) : fallback;
}

bool writableFolder(const std::string& dir)
{
    return ::access(dir.c_str(), W_OK) == 0;
}

std::string stripTrailingSlash(std::string p)
{
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

WorkingFolders resolveWorkingFolders(const std::string& runDirIn, const std::string& home)
{
    WorkingFolders f;
    f.runDir = stripTrailingSlash(runDirIn);
    f.helpFile = f.runDir + "/help.chm";
    std::string configDir = f.runDir;
    std::string cacheDir = f.runDir;
    if (!home.empty()) {
        configDir = cacheDir = stripTrailingSlash(home);
    } else if (!writableFolder(f.runDir)) {
        const std::string userHome = envOr("HOME", "/tmp");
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
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path().string();
    return exe.parent_path().string();
}

std::string folderOf(const std::string& path)
{
    const auto pos = path.rfind('/');
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string extensionOf(const std::string& path)
{
    const auto pos = path.rfind('.');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string uniqueFileName(const std::string& path)
{
    if (!fileExists(path)) return path;
    const auto dot = path.rfind('.');
    const std::string base = dot == std::string::npos ? path : path.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot);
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
    return folderExists(path);
}

void deleteFilesIn(const std::string& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored) || it->is_symlink(ignored)) fs::remove(it->path(), ignored);
    }
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool writeFileAtomically(const std::string& path, const std::uint8_t* data, std::size_t size, Durability durability)
{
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
        done += static_cast<std::size_t>(n);
    }
    if (ok && durability == Durability::Flushed && ::fsync(fd) != 0) ok = false;
    // mkstemp creates 0600; a saved file should read like any other.
    if (ok) ::fchmod(fd, 0644);
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmpl.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmpl.c_str());
    return ok;
}

bool openWithAssociatedProgram(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::string programVersion() { return TPHCQ_VERSION; }

}  // namespace tphcq
