/*
 * Lists a folder's entries, picks their icons and edits the folder history text, keeping no state
 * between calls. refreshLocalList drives the listing: it takes the names from listFolderNames,
 * tests each with isFolderEntry on the full path, and puts the other names through isLocalPicture.
 * localEntryKind classifies a single entry again when called, asking the disk before it looks at
 * the extension. The history functions work on text alone, with commas between folders.
 */
#include "import/local_folder.h"

#include "import/file_chooser.h"
#include "platform/file_operations.h"

#include <algorithm>
#include <cctype>

namespace tphcq {

namespace {

std::string upper(std::string s)
{
    // The unsigned char parameter matters: toupper is undefined for negative values, which bytes
    // above 127 would be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The text after the last "."; the whole text when it has none.
std::string extensionText(const std::string& s)
{
    const auto dot = s.rfind('.');
    return dot == std::string::npos ? s : s.substr(dot + 1);
}

bool isDirectory(const std::string& path) { return entryKind(path) == EntryKind::Folder; }

bool pathExists(const std::string& path) { return entryKind(path) != EntryKind::Nothing; }

// Extension and icon number, looked up ignoring case.
const char* const kIconTable = ";txt 7;ini 6;gif 1;png 1;bmp 2;jpg 3;dll 8;db 8;asp 9;rar 10;htm 11;html 11;";

}  // namespace

std::string localFolderPrefix(const std::string& folder)
{
    if (!folder.empty() && folder.back() == '/') return folder;
    return folder + "/";
}

bool isLocalPicture(const std::string& name)
{
    // The whole extension must match one of the three: a name such as "a.P"
    // or "a." is no picture although its ending occurs in the list.
    const std::string ext = upper(extensionText(name));
    // Without the test for a space, "a.bmp png" would pass, since "BMP PNG" occurs in the list.
    if (ext.empty() || ext.find(' ') != std::string::npos) return false;
    return std::string(" BMP PNG JPG ").find(" " + ext + " ") != std::string::npos;
}

bool isFolderEntry(const std::string& path)
{
    const auto dot = path.rfind('.');
    // For a missing path only the length after the last dot counts: "b.html" has 4 characters
    // there and is a file, "b.backup" has 6 and is taken for a folder.
    if (!pathExists(path)) return dot == std::string::npos || path.size() - dot - 1 > 4;
    // What is there says what it is: a file named without a dot (README,
    // Makefile) is no folder to enter.
    return isDirectory(path);
}

int localIconFor(const std::string& path)
{
    if (isDirectory(path) || path.find('.') == std::string::npos) return kFolderIcon;
    // The ";" in front and the space behind force a whole match, so "htm" cannot hit the "html"
    // item.
    const std::string key = ";" + lower(extensionText(path)) + " ";
    const std::string table = kIconTable;
    const auto at = table.find(key);
    // stoi stops at the first character that is no digit, so for "rar" it reads 10 from "10;htm
    // 11;…".
    if (at != std::string::npos) return std::stoi(table.substr(at + key.size()));
    return kOwnFileIcon;
}

int localFallbackIcon(const std::string& path)
{
    return lower(extensionText(path)) == "exe" ? kProgramIcon : kOtherFileIcon;
}

std::vector<LocalEntry> refreshLocalList(const std::string& folder)
{
    const std::string d = localFolderPrefix(folder);
    const FolderNames listed = listFolderNames(d);
    if (!listed.error.empty()) return {};
    const std::vector<std::string>& names = listed.names;

    std::vector<LocalEntry> entries;
    std::vector<std::string> rest;
    for (auto n = names.rbegin(); n != names.rend(); ++n) {
        if (isFolderEntry(d + *n))
            entries.push_back({*n, localIconFor(d + *n)});
        else
            rest.push_back(*n);
    }
    // The loop above filled rest from back to front, so this restores the listed order before the
    // grouping.
    std::reverse(rest.begin(), rest.end());
    groupByExtension(rest);
    for (const std::string& name : rest) {
        // The search also covers pictures added earlier in this loop, so a repeated name is shown
        // once.
        const bool listed =
            std::any_of(entries.begin(), entries.end(), [&](const LocalEntry& e) { return e.name == name; });
        if (listed || !isLocalPicture(name)) continue;
        entries.push_back({name, localIconFor(d + name)});
    }
    return entries;
}

LocalEntryKind localEntryKind(const std::string& folder, const std::string& name)
{
    const std::string path = localFolderPrefix(folder) + name;
    // The folder test comes first, so a folder named "x.png" is entered and not taken for a
    // picture.
    if (isDirectory(path)) return LocalEntryKind::Folder;
    if (isLocalPicture(name)) return LocalEntryKind::Picture;
    return LocalEntryKind::Other;
}

std::vector<std::string> splitFolderHistory(const std::string& text)
{
    std::vector<std::string> folders;
    std::size_t start = 0;
    // start may equal the size after a trailing comma; find then gives npos and the loop ends.
    // "a,,b," yields "a" and "b".
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > start) folders.push_back(text.substr(start, end - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return folders;
}

FolderHistoryUpdate saveFolderHistory(const std::string& current, const std::vector<std::string>& items)
{
    FolderHistoryUpdate update;
    update.text = current;
    bool found = false;
    // The limit counts items before the current folder is skipped, so the text holds at most
    // twelve folders. Current "b" with items "a", "b", "c" gives "b,a,c" and addCurrent false.
    const std::size_t count = std::min<std::size_t>(items.size(), 11);
    for (std::size_t i = 0; i < count; ++i) {
        if (items[i] == current)
            found = true;
        else
            update.text += "," + items[i];
    }
    update.addCurrent = !found;
    return update;
}

}  // namespace tphcq
