/*
 * Works out what a file-open dialog shows and returns, leaving drawing and disk access to others.
 * Text from the path box becomes a folder ending in "/", or an empty string for the views that
 * have no folder of their own, and listing, making folders, opening entries and accepting all
 * build paths on that. Listings resolve shortcuts before judging what an entry is. Accepting turns
 * typed or selected names into one result string and, for a selection, updates the remembered and
 * recent folders the caller keeps. No dialog state is held here.
 */
#include "import/file_chooser.h"

#include "platform/file_operations.h"
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <utility>

namespace tphcq {

namespace {

std::string lower(std::string s)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which the
    // bytes of UTF-8 names are where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The last component of a path, a trailing "/" ignored.
std::string nameOf(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    // For "/" itself the slash is the last character, so the name comes out empty.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text after the last "." of the name; empty without one.
std::string nameExtension(const std::string& name)
{
    // Only the last dot counts: "a.tar.gz" gives "gz", ".profile" gives "profile", and "a." gives
    // an empty string just as "a" does.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string lowerExtension(const std::string& name) { return lower(nameExtension(name)); }

// An empty folder stays empty instead of becoming "/". Callers test for that to recognise "no
// folder", and a name appended to it is left as it is.
std::string withSlash(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + "/";
}

std::string withoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The slash added before the prefix test keeps siblings apart: "/mnt/disk2" is not under
// "/mnt/disk", while "/mnt/disk/a" is. folder must come without a trailing slash, except that an
// equal path matches anyway.
bool under(const std::string& path, const std::string& folder)
{
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

constexpr const char* newFolderBase = "新建文件夹";
constexpr std::size_t recentLimit = 10;

}  // namespace

// Groups follow the order in which their extensions first appear. With a.txt, b.png, c.txt, d.png,
// the pass at i = 0 sets k = 1, swaps b.png with c.txt and moves k to 2; the next pass starts at 2
// and finds both png names together. A name swapped out lands further back, so later groups need
// not stay in alphabetical order.
void groupByExtension(std::vector<std::string>& names)
{
    // One pass per group: the names of the group at i are pulled up to the
    // first place after it that holds another extension. The extensions are
    // computed once, not once per comparison, so a folder of thousands of
    // files stays quick.
    const std::size_t n = names.size();
    std::vector<std::string> ext(n);
    for (std::size_t i = 0; i < n; ++i) ext[i] = lowerExtension(names[i]);
    std::size_t i = 0;
    while (i < n) {
        // Zero can stand for "none seen" because a real slot is at least i + 1. Once k is set, the
        // slots from k up to j hold other extensions.
        std::size_t k = 0;  // first slot after the group, 0 while none seen
        for (std::size_t j = i + 1; j < n; ++j) {
            if (ext[j] != ext[i]) {
                if (k == 0) k = j;
            } else if (k != 0) {
                std::swap(names[k], names[j]);
                // The extensions move along with their names, or later comparisons would judge the
                // wrong name.
                std::swap(ext[k], ext[j]);
                ++k;
            }
        }
        i = k == 0 ? n : k;
    }
}


// Order matters twice: listChooserFolder applies no filter for type index 0, and defaultExtension
// takes the last pattern of an entry, so the text entry adds "ini" and not "txt".
const std::vector<std::string>& chooserTypes()
{
    // The sound entry closes with a full-width bracket; it is shown as it
    // always was.
    static const std::vector<std::string> types = {
        "所有文件(*.*)",
        "文本文件(*.txt;*.ini)",
        "图片文件(*.jpg;*.gif;*.bmp;*.png)",
        "声音文件(*.mp3;*.wav）",
    };
    return types;
}

const std::vector<std::pair<std::string, int>>& chooserIconTable()
{
    static const std::vector<std::pair<std::string, int>> table = {
        {"txt", iconText},   {"ini", iconSettings}, {"zip", iconArchive}, {"rar", iconArchive},
        {"tml", iconHtml},   {"htm", iconHtml},     {"gif", iconGif},     {"png", iconGif},
        {"bmp", iconBitmap}, {"jpg", iconJpeg},     {"swf", iconFlash},   {"e", iconSource},
        {"flv", iconVideo},
    };
    return table;
}

ChooserPlaces systemPlaces()
{
    const UserFolders folders = userFolders();
    return {folders.documents, folders.desktop, folders.publicShare};
}

// Turns the path box text into a folder prefix. The computer and recent views give an empty
// string, since their entries are whole paths already; text that is no place name is taken as a
// path.
std::string placeFolder(const std::string& pathBoxText, const ChooserPlaces& places)
{
    if (pathBoxText == documentsPlace) return withSlash(places.documents);
    if (pathBoxText == desktopPlace) return withSlash(places.desktop);
    if (pathBoxText == networkPlace) return withSlash(places.network);
    if (pathBoxText == computerPlace || pathBoxText == recentPlace) return {};
    return withSlash(pathBoxText);
}

// In the computer view the answer is true without asking the file system.
bool isChooserFolder(const std::string& path, bool showingComputer)
{
    if (showingComputer) return true;
    // What the file system says decides; a name without "." may well be a
    // file. A kind that can not be read is taken for a folder, whose listing
    // then comes out empty.
    return entryKind(path) != EntryKind::File;
}

bool isChooserFile(const std::string& path)
{
    return !isChooserFolder(path);
}

std::string shortcutDisplayName(const std::string& name, bool shortcut)
{
    // The number 8 is the length of ".desktop"; the comparison ignores case but the name keeps its
    // own.
    if (shortcut && endsWith(lower(name), ".desktop")) return name.substr(0, name.size() - 8);
    return name;
}

// The file system's answer comes first, so a folder called "a.txt" still gets the folder icon. A
// name without a dot that can't be read gets the folder icon too, in line with isChooserFolder;
// with a dot, the table decides even for an unreadable path.
int chooserIconFor(const std::string& path)
{
    const EntryKind kind = entryKind(path);
    const bool readable = kind != EntryKind::Nothing;
    if (kind == EntryKind::Folder) return iconFolder;
    const std::string name = nameOf(path);
    if (name.find('.') == std::string::npos) return readable ? iconFromSystem : iconFolder;
    const std::string ext = lower(nameExtension(name));
    for (const auto& [e, icon] : chooserIconTable())
        if (e == ext) return icon;
    return iconFromSystem;
}

int fallbackIconFor(const std::string& path)
{
    return lower(nameExtension(nameOf(path))) == "exe" ? iconProgram : iconOtherFile;
}

bool isPreviewName(const std::string& name)
{
    if (name.size() < 3) return false;
    std::string tail = name.substr(name.size() - 3);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::toupper(c); });
    // The space after the tail ties it to the end of a listed word: "photo.jpg" gives "JPG ",
    // which is found, while "photo.jpeg" gives "PEG ", which is not.
    return std::string("GIF JPG BMP PNG ICO ").find(tail + " ") != std::string::npos;
}

// A name without an extension matches nothing, not even "*.*"; listChooserFolder shows such files
// under type 0 because it skips this test there.
bool matchesType(const std::string& name, const std::string& typeText)
{
    const std::string ext = lower(nameExtension(name));
    if (ext.empty()) return false;
    // Each "*.ext" of the text, up to ";" or a closing bracket.
    for (std::size_t at = typeText.find("*."); at != std::string::npos; at = typeText.find("*.", at + 2)) {
        std::size_t end = at + 2;
        // The full-width bracket takes three bytes in UTF-8, hence the compare over three.
        // "(*.mp3;*.wav）" yields the patterns "mp3" and "wav".
        while (end < typeText.size() && typeText[end] != ';' && typeText[end] != ')' &&
               typeText.compare(end, 3, "）") != 0)
            ++end;
        const std::string pattern = lower(typeText.substr(at + 2, end - at - 2));
        if (pattern == "*" || pattern == ext) return true;
    }
    return false;
}

// The text after the last dot, less its closing bracket of either width: "(*.txt;*.ini)" gives
// "ini", and the sound entry gives "wav".
std::string defaultExtension(const std::string& typeText)
{
    const auto dot = typeText.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = typeText.substr(dot + 1);
    if (endsWith(ext, ")")) {
        ext.pop_back();
    } else if (endsWith(ext, "）")) {
        ext.resize(ext.size() - std::string("）").size());
    }
    // "所有文件(*.*)" names no extension to add.
    if (ext == "*") return {};
    return ext;
}

// Folders come first, then files grouped by extension. When the folder can't be listed, only the
// error is filled in.
ChooserListing listChooserFolder(const std::string& folder, int typeIndex, const std::string& typeText)
{
    ChooserListing out;
    const std::string dir = withSlash(folder);
    // Names come in ascending order, so the folders come out descending as
    // they always did.
    const FolderNames listed = listFolderNames(dir.empty() ? std::string(".") : dir);
    if (!listed.error.empty()) {
        out.error = listed.error;
        return out;
    }
    const std::vector<std::string>& names = listed.names;

    std::vector<std::string> files;
    for (auto n = names.rbegin(); n != names.rend(); ++n) {
        const std::string full = dir + *n;
        // Whether an entry is a folder depends on what a shortcut leads to, so a shortcut to a
        // folder is listed among the folders.
        const std::string target = isShortcut(full) ? resolveShortcut(full) : full;
        const bool folderEntry = isChooserFolder(target);
        // Folders pass whatever the type, so the user can still walk through them. The filter
        // looks at the entry's own name, not at the shortcut's target.
        if (typeIndex != 0 && !folderEntry && !matchesType(*n, typeText)) continue;
        if (folderEntry) {
            out.entries.push_back({*n, iconFolder});
        } else {
            files.push_back(*n);
        }
    }
    // The files were collected in descending order. Sorting first puts each extension's group
    // where its alphabetically first name stands.
    std::sort(files.begin(), files.end());
    groupByExtension(files);
    for (const std::string& name : files) {
        const std::string full = dir + name;
        out.entries.push_back({name, chooserIconFor(isShortcut(full) ? resolveShortcut(full) : full)});
    }
    return out;
}

// Each entry's text is the mount point, a full path, which entryPath can use unchanged because the
// computer view has an empty prefix.
ChooserListing listComputer(const std::vector<Volume>& volumes)
{
    ChooserListing out;
    for (const Volume& v : volumes) out.entries.push_back({v.mountPoint, volumeIcon(v)});
    return out;
}

ChooserListing listRecent(const std::vector<std::string>& folders)
{
    ChooserListing out;
    for (const std::string& f : folders) out.entries.push_back({f, iconFolder});
    return out;
}

// The first try has no number and the next one has 0: with the bare name and the one ending in 0
// taken, the result ends in 1. The loop runs until taken returns false.
std::string newFolderName(const std::function<bool(const std::string&)>& taken)
{
    std::string name = newFolderBase;
    for (int i = 0; taken(name); ++i) name = newFolderBase + std::to_string(i);
    return name;
}

std::optional<std::string> makeNewFolder(const std::string& folder)
{
    const std::string dir = withSlash(folder);
    // The computer and recent views have no folder to make one in.
    if (dir.empty()) return std::nullopt;
    // Another program may take the name between the look and the make.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = newFolderName([&](const std::string& n) { return entryExists(dir + n); });
        switch (makeFolder(dir + name)) {
        case FolderMade::Made: return name;
        // Here continue belongs to the for loop, so a fresh name is looked for; the limit of 100
        // keeps a name that stays taken from looping forever.
        case FolderMade::Taken: continue;
        case FolderMade::Failed: return std::nullopt;
        }
    }
    return std::nullopt;
}

// "/home/a/" gives "/home" and "/home" gives "/". The root and place names, which don't start with
// "/", have nothing above them.
std::optional<std::string> upFolder(const std::string& pathBoxText)
{
    const std::string path = withoutSlash(pathBoxText);
    if (path.empty() || path[0] != '/' || path == "/") return std::nullopt;
    const auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string openingFolder(const ChooserMemory& memory, const std::string& initialFolder,
                          const std::string& currentFolder)
{
    // A remembered folder removed since is passed over rather than shown
    // as an empty list.
    if (folderExists(memory.rememberedFolder)) return withoutSlash(memory.rememberedFolder);
    if (folderExists(initialFolder)) return withoutSlash(initialFolder);
    // The last resort is returned without checking that it exists.
    return withoutSlash(currentFolder);
}

// In the computer and recent views the prefix is empty and entryText is the whole path.
std::string entryPath(const std::string& pathBoxText, const std::string& entryText, const ChooserPlaces& places)
{
    const std::string full = placeFolder(pathBoxText, places) + entryText;
    // Symbolic links are followed by the file system itself; link files need
    // reading.
    return isLinkFile(full) ? resolveShortcut(full) : full;
}

// Splits a folder into the volume holding it and the names below. With volumes "/" and
// "/mnt/disk", "/mnt/disk/a/b" gives "/mnt/disk" and the names a, b. joinTreePath puts such a
// chain together again.
std::optional<TreeChain> treeChainFor(const std::string& folder, const std::vector<Volume>& volumes)
{
    const std::string path = withoutSlash(folder);
    if (path.empty() || path[0] != '/') return std::nullopt;
    const Volume* best = nullptr;
    for (const Volume& v : volumes) {
        const bool holds = v.mountPoint == "/" || under(path, v.mountPoint);
        // The longest mount point wins, as a volume mounted inside another holds the path more
        // closely; "/" holds every absolute path and so wins only when nothing else fits.
        if (holds && (!best || v.mountPoint.size() > best->mountPoint.size())) best = &v;
    }
    if (!best) return std::nullopt;
    TreeChain chain{best->mountPoint, {}};
    // What remains starts with "/", so the first piece read is empty and is dropped below. For "/"
    // nothing is cut off.
    std::istringstream rest(path.substr(best->mountPoint == "/" ? 0 : best->mountPoint.size()));
    for (std::string name; std::getline(rest, name, '/');)
        if (!name.empty()) chain.names.push_back(name);
    return chain;
}

std::string joinTreePath(const std::vector<std::string>& texts)
{
    std::string path;
    for (const std::string& t : texts) {
        if (path.empty()) {
            path = t;
        } else {
            // withSlash avoids a double slash after the root: "/", "home", "a" give "/home/a".
            path = withSlash(path) + t;
        }
    }
    return path;
}

std::vector<std::string> parseRecentFolders(const std::string& text)
{
    std::vector<std::string> folders;
    std::istringstream in(text);
    for (std::string f; std::getline(in, f, ',') && folders.size() < recentLimit;)
        if (!f.empty()) folders.push_back(f);
    return folders;
}

// New folders go in front and the stored ones follow, so beyond recentLimit the ones at the end
// drop out. The stored text "/a,/b" with "/b/" added becomes "/b,/a".
std::string addRecentFolders(const std::string& text, const std::vector<std::string>& folders)
{
    std::vector<std::string> list;
    auto add = [&](const std::string& raw) {
        const std::string f = withoutSlash(raw);
        // The comma separates entries in the stored text, so a path containing one would be read
        // back as two.
        if (f.empty() || f.find(',') != std::string::npos) return;
        if (std::find(list.begin(), list.end(), f) != list.end()) return;
        if (list.size() < recentLimit) list.push_back(f);
    };
    for (const std::string& f : folders) add(f);
    for (const std::string& f : parseRecentFolders(text)) add(f);
    std::string joined;
    for (const std::string& f : list) joined += (joined.empty() ? "" : ",") + f;
    return joined;
}

ChooserAccept acceptChooser(const ChooserState& state, const ChooserPlaces& places, ChooserMemory& memory)
{
    // An empty name box ends here even when entries are selected, and memory stays as it was.
    if (state.nameBoxText.empty()) return {true, {}};
    const std::string folder = placeFolder(state.pathBoxText, places);
    if (state.selectedTexts.empty()) {
        std::string name = state.nameBoxText;
        // With the text type chosen, "notes" typed in "/home/a" becomes "/home/a/notes.ini". A
        // name that has a dot is left alone.
        if (name.find('.') == std::string::npos) {
            const std::string ext = defaultExtension(state.typeText);
            if (!ext.empty()) name += "." + ext;
        }
        if (name[0] == '/') return {true, name};
        // "我的电脑" and "我最近的文档" are no folder a typed name could be in.
        if (folder.empty()) return {false, {}};
        return {true, folder + name};
    }
    std::vector<std::string> paths;
    std::vector<std::string> folders;
    for (const std::string& text : state.selectedTexts) {
        std::string path = folder + text;
        if (isShortcut(path)) path = resolveShortcut(path);
        paths.push_back(path);
        // Recent folders are taken from the resolved path, so a shortcut records the folder of its
        // target and not the one it was picked in.
        folders.push_back(folderOf(path));
    }
    // In the computer and recent views there is no folder to remember, so the one holding the
    // first selected path is used.
    memory.rememberedFolder = folder.empty() ? folderOf(paths.front()) : folder;
    if (memory.writeRecent) {
        // Without a reader the list starts empty, and writing it replaces whatever was stored.
        const std::string kept = memory.readRecent ? memory.readRecent() : std::string();
        memory.writeRecent(addRecentFolders(kept, folders));
    }
    ChooserAccept out;
    for (const std::string& p : paths) out.result += (out.result.empty() ? "" : ";") + p;
    return out;
}

bool renameChooserEntry(const std::string& folder, const std::string& oldName, const std::string& newName)
{
    // Refusing "/", "." and ".." keeps both names inside the folder, so a rename can't move the
    // entry elsewhere.
    if (newName.empty() || newName == oldName || newName == "." || newName == ".." ||
        newName.find('/') != std::string::npos || oldName.empty() || oldName.find('/') != std::string::npos)
        return false;
    const std::string dir = withSlash(folder);
    if (dir.empty()) return false;
    return renameWithoutReplacing(dir + oldName, dir + newName);
}

}  // namespace tphcq
