/*
 * Answers questions about files and folders for the rest of the program and carries out trash
 * moves, renames and folder making, using std::filesystem, Qt and plain system calls. Failures
 * come back as values (an error text, an enum, false or the unchanged path), with error_code
 * overloads keeping the file system queries from throwing. The shortcut functions build on one
 * another: resolveShortcut() uses the same symlink and ".desktop" tests as isShortcut().
 * readVolumes() only fetches the mounts table and drops what is no folder; parseMounts() decides
 * from the text alone, without touching the disk. No state is kept between calls.
 */
#include "platform/file_operations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace tphcq {

namespace {

// "/media/usb//" becomes "/media/usb"; "/" stays, and so does an empty string, which callers use
// to mean that there is no folder.
std::string withoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Only s is folded, so lowerTail must already be in lower case. For "A.DESKTOP" and ".desktop" the
// comparison starts at 9 - 8 = 1, the dot.
bool endsWithIgnoringCase(const std::string& s, const std::string& lowerTail)
{
    if (s.size() < lowerTail.size()) return false;
    for (std::size_t i = 0; i < lowerTail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - lowerTail.size() + i])) != lowerTail[i])
            return false;
    return true;
}

bool isSymlink(const std::string& path)
{
    // symlink_status looks at the link and not at its target, so a dangling link still counts. A
    // failed look gives a status that is no symlink, hence false.
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
}

// A ".desktop" file is small; anything much larger is not a link file, and
// reading it whole would stall a listing.
constexpr std::streamsize desktopFileLimit = 64 * 1024;

// Returns at most the first desktopFileLimit bytes as lines, so the last line of a longer file may
// be cut short. A file that can't be opened gives no lines, which callers treat as no link file.
std::vector<std::string> desktopFileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (!in) return lines;
    std::string text(static_cast<std::size_t>(desktopFileLimit), '\0');
    in.read(text.data(), desktopFileLimit);
    // A file shorter than the buffer puts the stream in a failed state, but gcount() still tells
    // how much arrived; without the cut the text would end in NUL bytes.
    text.resize(static_cast<std::size_t>(in.gcount()));
    std::istringstream ss(text);
    for (std::string line; std::getline(ss, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The mount table writes blanks, tabs, newlines and backslashes as octal.
std::string unescapeMountField(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The three digits are read as one octal number: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a
        // blank. A backslash without three digits behind it is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size() &&
            std::isdigit(static_cast<unsigned char>(field[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(field[i + 3]))) {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The added "/" makes the match end at a folder's name: "/media/usb" is under "/media",
// "/mediafiles" is not.
bool under(const std::string& path, const std::string& folder)
{
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

}  // namespace

std::string currentFolder()
{
    return withoutSlash(QDir::currentPath().toStdString());
}

FolderNames listFolderNames(const std::string& folder)
{
    FolderNames out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        out.error = ec.message();
        return out;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        out.names.push_back(std::move(name));
    }
    // A failed increment turns the iterator into the end iterator, so the loop can stop just as it
    // does after the last name; only ec tells the two apart.
    if (ec) {
        out.error = ec.message();
        out.names.clear();
        return out;
    }
    // The file system's order is no order at all.
    std::sort(out.names.begin(), out.names.end());
    return out;
}

EntryKind entryKind(const std::string& path)
{
    std::error_code ec;
    const auto st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return EntryKind::Nothing;
    // File stands for whatever is there and is no folder, devices and pipes included.
    return fs::is_directory(st) ? EntryKind::Folder : EntryKind::File;
}

// Does not follow links, and renameWithoutReplacing() depends on that: a dangling link still
// occupies its name.
bool entryExists(const std::string& path)
{
    std::error_code ec;
    const auto st = fs::symlink_status(path, ec);
    return !ec && fs::exists(st);
}

bool isLinkFile(const std::string& path)
{
    if (!endsWithIgnoringCase(path, ".desktop")) return false;
    std::error_code ec;
    // Checked before the file is opened, since opening a pipe that happens to have this name could
    // block.
    if (!fs::is_regular_file(fs::status(path, ec))) return false;
    for (const std::string& line : desktopFileLines(path))
        if (line == "Type=Link") return true;
    return false;
}

bool isShortcut(const std::string& path)
{
    return isSymlink(path) || isLinkFile(path);
}

std::string resolveShortcut(const std::string& path)
{
    // Symbolic links are tested first. One that leads to a ".desktop" file therefore resolves to
    // that file and not on to its URL.
    if (isSymlink(path)) {
        // A loop or a dangling link has no target; the link stands for itself.
        std::error_code ec;
        const fs::path target = fs::canonical(path, ec);
        return ec ? path : target.string();
    }
    if (!isLinkFile(path)) return path;
    for (const std::string& line : desktopFileLines(path)) {
        // The first "URL=" line decides, whatever follows it.
        if (line.rfind("URL=", 0) != 0) continue;
        const std::string url = line.substr(4);
        // A bare absolute path has no scheme, so QUrl would not see it as a local file; it is
        // taken as written.
        if (url.rfind("/", 0) == 0) return url;
        const QUrl parsed(QString::fromStdString(url));
        if (parsed.isLocalFile()) return parsed.toLocalFile().toStdString();
        // A web address is no place in the file system, so the shortcut stands for itself.
        return path;
    }
    return path;
}

std::vector<Volume> parseMounts(const std::string& mountsText)
{
    static const std::set<std::string> pseudo = {
        "proc",      "sysfs",    "devtmpfs",   "devpts",      "tmpfs",       "cgroup",   "cgroup2",
        "securityfs", "debugfs", "tracefs",    "pstore",      "bpf",         "mqueue",   "hugetlbfs",
        "configfs",  "fusectl",  "autofs",     "binfmt_misc", "rpc_pipefs",  "nsfs",     "efivarfs",
        "selinuxfs", "ramfs",    "squashfs",   "overlay",     "fuse.portal", "fuse.gvfsd-fuse",
        "nfsd",      "devfs",    "fuse.lxcfs",
    };
    // System folders hold the machine's own mounts, never a user's volume.
    static const std::vector<std::string> systemFolders = {"/proc", "/sys", "/dev", "/run", "/snap", "/boot",
                                                           "/var/lib", "/etc"};
    // The root goes in whatever the table says, so the result is never empty and begin() + 1 is
    // valid in the sort below and in readVolumes().
    std::vector<Volume> volumes{{"/", VolumeKind::Fixed}};
    std::istringstream in(mountsText);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string source, mountPoint, type;
        // Only the first three fields matter; a line with fewer is skipped.
        if (!(fields >> source >> mountPoint >> type)) continue;
        source = unescapeMountField(source);
        mountPoint = withoutSlash(unescapeMountField(mountPoint));
        if (mountPoint.empty() || mountPoint[0] != '/' || mountPoint == "/") continue;
        if (pseudo.count(type)) continue;
        // "/run/media" lies under "/run", one of the system folders, so this must be known before
        // that list is applied.
        const bool removableFolder = under(mountPoint, "/media") || under(mountPoint, "/run/media");
        if (!removableFolder && std::any_of(systemFolders.begin(), systemFolders.end(),
                                            [&](const std::string& f) { return under(mountPoint, f); }))
            continue;
        // A folder that is mounted over again appears once, with the kind its first accepted line
        // gave it.
        if (std::any_of(volumes.begin(), volumes.end(), [&](const Volume& v) { return v.mountPoint == mountPoint; }))
            continue;
        VolumeKind kind = VolumeKind::Other;
        // The type is asked before the folder, so a disc under "/media" is Optical and not
        // Removable. "/dev/sdb1 /media/my\040stick vfat" becomes "/media/my stick", Removable; a
        // source outside "/dev/" that is mounted under "/mnt" stays Other.
        if (type == "iso9660" || type == "udf") {
            kind = VolumeKind::Optical;
        } else if (removableFolder) {
            kind = VolumeKind::Removable;
        } else if (source.rfind("/dev/", 0) == 0) {
            kind = VolumeKind::Fixed;
        }
        volumes.push_back({mountPoint, kind});
    }
    std::sort(volumes.begin() + 1, volumes.end(),
              [](const Volume& a, const Volume& b) { return a.mountPoint < b.mountPoint; });
    return volumes;
}

std::vector<Volume> readVolumes()
{
    std::ifstream in("/proc/self/mounts", std::ios::binary);
    std::stringstream text;
    // If the table can't be opened the text stays empty and parseMounts() returns "/" alone.
    if (in) text << in.rdbuf();
    std::vector<Volume> volumes = parseMounts(text.str());
    // Containers bind single files (hosts, resolv.conf) as mounts.
    volumes.erase(std::remove_if(volumes.begin() + 1, volumes.end(),
                                 [](const Volume& v) { return entryKind(v.mountPoint) != EntryKind::Folder; }),
                  volumes.end());
    return volumes;
}

UserFolders userFolders()
{
    auto location = [](QStandardPaths::StandardLocation which) {
        return withoutSlash(QStandardPaths::writableLocation(which).toStdString());
    };
    UserFolders folders;
    folders.documents = location(QStandardPaths::DocumentsLocation);
    folders.desktop = location(QStandardPaths::DesktopLocation);
    folders.publicShare = location(QStandardPaths::PublicShareLocation);
    // The only one of these folders with a fallback made up here; it is a name only, and the
    // folder need not exist.
    if (folders.publicShare.empty()) folders.publicShare = withoutSlash(QDir::homePath().toStdString()) + "/Public";
    // Goes through userStartFolder(), which checks that the folder is there; the locations above
    // are taken unchecked.
    folders.pictures = userStartFolder(UserFileKind::Pictures);
    return folders;
}

std::string userStartFolder(UserFileKind kind)
{
    QStandardPaths::StandardLocation which = QStandardPaths::PicturesLocation;
    if (kind == UserFileKind::Documents) which = QStandardPaths::DocumentsLocation;
    if (kind == UserFileKind::Videos) which = QStandardPaths::MoviesLocation;
    // The desktop names the folder even where nobody made it (a fresh
    // account, a server without a desktop): a dialog cannot open there.
    const QString folder = QStandardPaths::writableLocation(which);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return withoutSlash(folder.toStdString());
    return withoutSlash(QDir::homePath().toStdString());
}

bool moveToTrash(const std::string& path)
{
    if (!entryExists(path)) return false;
    return QFile::moveToTrash(QString::fromStdString(path));
}

bool renameWithoutReplacing(const std::string& from, const std::string& to)
{
    // Renaming something to its own name is refused too, as `to` then exists.
    if (from.empty() || to.empty() || !entryExists(from) || entryExists(to)) return false;
    // Qt refuses to replace an existing name, even one made after the look.
    return QDir().rename(QString::fromStdString(from), QString::fromStdString(to));
}

FolderMade makeFolder(const std::string& path)
{
    if (path.empty()) return FolderMade::Failed;
    // mkdir looks and makes in one step, so two programs can't both be told Made for the same
    // path. The mode is narrowed by the process's umask.
    if (::mkdir(path.c_str(), 0777) == 0) return FolderMade::Made;
    // EEXIST comes for whatever holds the name, be it a file, a folder or a link.
    return errno == EEXIST ? FolderMade::Taken : FolderMade::Failed;
}

}  // namespace tphcq
