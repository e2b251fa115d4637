/*
 * Runs the chooser from one text, pathBoxText_: commands compare it with the place names or turn
 * it into a folder with placeFolder(). Showing a folder stores the text and runs list(), which
 * replaces listing_ and raises its revision. The tree grows separately, through walkTree(), on
 * opening and on entering an entry. Making, renaming and deleting patch listing_ in place after
 * the disk or the recent list has changed and leave the revision alone, so the return value
 * carries the news. ChooserMemory is held by reference and must outlive the model.
 */
#include "import/file_chooser_model.h"

#include "platform/file_operations.h"

#include <algorithm>
#include <utility>

namespace tphcq {

FileChooserModel::FileChooserModel(ChooserMemory& memory, const std::string& initialFolder, int typeIndex,
                                   ChooserPlaces places)
    : memory_(memory), places_(std::move(places))
{
    const int types = static_cast<int>(chooserTypes().size());
    // -1 takes the type kept in memory; an index outside the table, from either source, falls back
    // to entry 0, so typeText() can index without a check.
    const int wanted = typeIndex != -1 ? typeIndex : memory_.typeIndex;
    typeIndex_ = wanted >= 0 && wanted < types ? wanted : 0;
    // The type must be set before showFolder(), which filters by it, and the tree filled before
    // walkTree(), which needs both volumes_ and the root items.
    fillTree();
    const std::string folder = openingFolder(memory_, initialFolder, currentFolder());
    showFolder(folder);
    walkTree(folder, true);
}

const std::string& FileChooserModel::typeText() const { return chooserTypes()[static_cast<std::size_t>(typeIndex_)]; }

std::string FileChooserModel::entryIconPath(const std::string& text) const
{
    // For the two place lists placeFolder() is empty and the text is already a full path;
    // elsewhere "a.txt" in "/home/u" becomes "/home/u/a.txt".
    return placeFolder(pathBoxText_, places_) + text;
}

bool FileChooserModel::showingPlaceList() const
{
    return pathBoxText_ == computerPlace || pathBoxText_ == recentPlace;
}

// ---- the listing ----

void FileChooserModel::list()
{
    if (pathBoxText_ == computerPlace) {
        volumes_ = readVolumes();
        listing_ = listComputer(volumes_);
    } else if (pathBoxText_ == recentPlace) {
        listing_ = listRecent(parseRecentFolders(memory_.readRecent ? memory_.readRecent() : std::string()));
    } else {
        listing_ = listChooserFolder(placeFolder(pathBoxText_, places_), typeIndex_, typeText());
    }
    ++listingRevision_;
}

void FileChooserModel::showFolder(const std::string& pathBoxText)
{
    pathBoxText_ = pathBoxText;
    list();
}

void FileChooserModel::showPlace(const std::string& place)
{
    // The drives may have changed since the tree was filled.
    if (place == computerPlace) fillTree();
    showFolder(place);
}

void FileChooserModel::chooseType(int index)
{
    // Stored unchecked: the index must be a valid position in chooserTypes(), since typeText()
    // uses it directly.
    typeIndex_ = index;
    list();
}

void FileChooserModel::goUp()
{
    if (const auto up = upFolder(pathBoxText_)) showFolder(*up);
}

void FileChooserModel::removeEntry(const std::string& text)
{
    auto& entries = listing_.entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const ChooserEntry& e) { return e.text == text; }),
                  entries.end());
}

// ---- the folder tree ----

void FileChooserModel::fillTree()
{
    // Starting over drops grown children and expanded flags, and leaves pointers earlier returned
    // by walkTree() dangling. Volumes come first, so root row i is volumes_[i] until the volumes
    // are read again.
    volumes_ = readVolumes();
    tree_.clear();
    for (const Volume& v : volumes_) tree_.push_back({v.mountPoint, volumeTreeImage(v), false, {}});
    tree_.push_back({desktopPlace, treeDesktop, false, {}});
    tree_.push_back({networkPlace, treeNetwork, false, {}});
    ++treeRevision_;
}

ChooserTreeItem* FileChooserModel::walkTree(const std::string& folder, bool grow)
{
    const auto chain = treeChainFor(folder, volumes_);
    if (!chain) return nullptr;
    auto childNamed = [](std::vector<ChooserTreeItem>& items, const std::string& text) -> ChooserTreeItem* {
        const auto found =
            std::find_if(items.begin(), items.end(), [&](const ChooserTreeItem& i) { return i.text == text; });
        return found == items.end() ? nullptr : &*found;
    };
    ChooserTreeItem* item = childNamed(tree_, chain->root);
    // list() can refresh volumes_ without refilling the tree, so a chain's root may have no item
    // yet.
    if (!item) return nullptr;
    if (grow) item->expanded = true;
    for (const std::string& name : chain->names) {
        ChooserTreeItem* next = childNamed(item->children, name);
        if (!next && !grow) return nullptr;
        if (!next) {
            item->children.push_back({name, treeFolder, false, {}});
            // Taken after push_back, which may move the siblings. The parent stays put, because
            // just its children vector grows.
            next = &item->children.back();
        }
        if (grow) next->expanded = true;
        item = next;
    }
    // Raised even when no item was added, since expanded flags may have changed.
    if (grow) ++treeRevision_;
    return item;
}

void FileChooserModel::chooseTreeItem(const std::vector<std::string>& texts)
{
    showFolder(joinTreePath(texts));
}

void FileChooserModel::setTreeExpanded(const std::vector<int>& rows, bool expanded)
{
    std::vector<ChooserTreeItem>* level = &tree_;
    ChooserTreeItem* item = nullptr;
    for (const int row : rows) {
        // A bad row leaves the tree untouched, as the flag is set after the whole path is
        // followed. Rows {0, 2} mean the third child of the first root; an empty list does
        // nothing.
        if (row < 0 || row >= static_cast<int>(level->size())) return;
        item = &(*level)[static_cast<std::size_t>(row)];
        level = &item->children;
    }
    if (item) item->expanded = expanded;
}

// ---- entry commands ----

ChooserEntryView FileChooserModel::describeEntry(const std::string& text, int selectedCount) const
{
    if (showingPlaceList()) return {};
    const std::string full = placeFolder(pathBoxText_, places_) + text;
    const bool shortcut = isShortcut(full);
    const std::string target = shortcut ? resolveShortcut(full) : full;
    // The target is tested, not the link, so a shortcut to a folder clears the name box and
    // preview just as a folder does.
    if (!isChooserFile(target)) return {};
    ChooserEntryView view;
    view.nameBoxText = shortcutDisplayName(text, shortcut);
    // The picture test uses the shown name while the preview reads the target: "pic.jpg.desktop"
    // is judged as "pic.jpg".
    if (isPreviewName(view.nameBoxText) && selectedCount < 2) view.previewPath = target;
    return view;
}

bool FileChooserModel::enterEntry(const std::string& text)
{
    const std::string& box = pathBoxText_;
    const std::string full = entryPath(box, text, places_);
    if (!isChooserFolder(full, box == computerPlace)) return false;
    const bool placeName = box == computerPlace || box == documentsPlace || box == desktopPlace ||
                           box == recentPlace || box == networkPlace;
    // Folders entered from a folder grow the tree below it.
    if (!placeName && walkTree(box, false)) walkTree(full, true);
    showFolder(full);
    return true;
}

std::optional<ChooserEntry> FileChooserModel::makeFolder()
{
    if (showingPlaceList()) return std::nullopt;
    const auto name = makeNewFolder(placeFolder(pathBoxText_, places_));
    if (!name) return std::nullopt;
    const ChooserEntry entry{*name, iconFolder};
    listing_.entries.push_back(entry);
    return entry;
}

std::string FileChooserModel::openTarget(const std::string& text) const
{
    // A shortcut is left unresolved here, unlike in entryPath().
    return placeFolder(pathBoxText_, places_) + text;
}

ChooserDelete FileChooserModel::deleteEntry(const std::string& text)
{
    if (pathBoxText_ == computerPlace) return ChooserDelete::Ignored;
    if (pathBoxText_ == recentPlace) {
        // The recent list only points at folders: deleting forgets the
        // pointer, never the folder.
        if (!memory_.readRecent || !memory_.writeRecent) return ChooserDelete::Ignored;
        std::vector<std::string> kept = parseRecentFolders(memory_.readRecent());
        kept.erase(std::remove(kept.begin(), kept.end(), text), kept.end());
        // Rebuilt from an empty text, so the forgotten folder can't return from the old one.
        memory_.writeRecent(addRecentFolders({}, kept));
        removeEntry(text);
        return ChooserDelete::Removed;
    }
    if (!moveToTrash(placeFolder(pathBoxText_, places_) + text)) return ChooserDelete::Failed;
    removeEntry(text);
    return ChooserDelete::Removed;
}

std::optional<int> FileChooserModel::renameEntry(const std::string& oldText, const std::string& newText)
{
    const std::string folder = placeFolder(pathBoxText_, places_);
    if (!renameChooserEntry(folder, oldText, newText)) return std::nullopt;
    auto& entries = listing_.entries;
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const ChooserEntry& e) { return e.text == oldText; });
    // The icon stands in for the entry's kind: a folder keeps its icon, while a file's is chosen
    // again because its extension may have changed. The entry keeps its position, without a new
    // sort.
    const bool wasFolder = entry != entries.end() && entry->icon == iconFolder;
    const int icon = wasFolder ? iconFolder : chooserIconFor(folder + newText);
    if (entry != entries.end()) *entry = {newText, icon};
    return icon;
}

ChooserAccept FileChooserModel::accept(const std::string& nameBoxText, const std::vector<std::string>& selectedTexts)
{
    return acceptChooser({pathBoxText_, nameBoxText, typeText(), selectedTexts}, places_, memory_);
}

}  // namespace tphcq
