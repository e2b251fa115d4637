// What the file chooser window shows and does, without the window: the path
// box's text, the type, the entries of the listed folder, the folder tree,
// and what each of the window's commands does to them. The window holds one
// and hands it its events; it paints the entries and the tree the model
// keeps.
#pragma once

#include "import/file_chooser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tphcq {

struct ChooserTreeItem {
    std::string text;
    int image = treeFolder;
    bool expanded = false;
    std::vector<ChooserTreeItem> children;
};

// The name box and the preview for the current entry.
struct ChooserEntryView {
    std::string nameBoxText;
    std::string previewPath;  // empty: the preview is cleared
};

enum class ChooserDelete { Ignored, Removed, Failed };

class FileChooserModel {
public:
    // Opens as the chooser does: the type asked for (the last use's for -1),
    // the volumes and places in the tree, and the opening folder listed with
    // its way down from its volume in the tree.
    FileChooserModel(ChooserMemory& memory, const std::string& initialFolder, int typeIndex, ChooserPlaces places);

    const std::string& pathBoxText() const { return pathBoxText_; }
    int typeIndex() const { return typeIndex_; }
    const std::string& typeText() const;
    const ChooserListing& listing() const { return listing_; }
    const std::vector<ChooserTreeItem>& tree() const { return tree_; }
    // Grow each time the listing or the tree is made anew, so the window
    // knows what to paint again.
    std::uint64_t listingRevision() const { return listingRevision_; }
    std::uint64_t treeRevision() const { return treeRevision_; }

    // The path an entry's icon is asked for.
    std::string entryIconPath(const std::string& text) const;
    // Drives and the recent list stand for folders elsewhere; renaming them
    // here would rename those.
    bool entriesEditable() const { return !showingPlaceList(); }

    // Puts the text in the path box and lists what it stands for.
    void showFolder(const std::string& pathBoxText);
    // A place button: "我的电脑" reads the volumes and the tree again.
    void showPlace(const std::string& place);
    // The path box edited but not yet confirmed: the commands go by it, the
    // listing stays.
    void editPathBox(const std::string& text) { pathBoxText_ = text; }
    void chooseType(int index);
    // A tree item chosen, by its text and its ancestors', root first.
    void chooseTreeItem(const std::vector<std::string>& texts);
    // An item expanded or collapsed by hand, by its row at each level.
    void setTreeExpanded(const std::vector<int>& rows, bool expanded);
    void goUp();

    // The current entry (by its text) with that many entries selected.
    ChooserEntryView describeEntry(const std::string& text, int selectedCount) const;
    // A double-click: true when a folder was entered (and listed); false
    // when the chooser is to accept.
    bool enterEntry(const std::string& text);
    // The new folder's entry, appended to the listing; nullopt when none was
    // made.
    std::optional<ChooserEntry> makeFolder();
    // What "打开" opens.
    std::string openTarget(const std::string& text) const;
    ChooserDelete deleteEntry(const std::string& text);
    // The renamed entry's icon; nullopt when it keeps its old name.
    std::optional<int> renameEntry(const std::string& oldText, const std::string& newText);
    ChooserAccept accept(const std::string& nameBoxText, const std::vector<std::string>& selectedTexts);
    // The window closes: the next use opens with this type.
    void close() { memory_.typeIndex = typeIndex_; }

private:
    bool showingPlaceList() const;
    void list();
    void fillTree();
    // The tree item of the folder, following its chain from its volume; with
    // grow, the missing items are added and the whole way expanded.
    ChooserTreeItem* walkTree(const std::string& folder, bool grow);
    void removeEntry(const std::string& text);

    ChooserMemory& memory_;
    ChooserPlaces places_;
    std::vector<Volume> volumes_;
    std::string pathBoxText_;
    int typeIndex_ = 0;
    ChooserListing listing_;
    std::vector<ChooserTreeItem> tree_;
    std::uint64_t listingRevision_ = 0;
    std::uint64_t treeRevision_ = 0;
};

}  // namespace tphcq
