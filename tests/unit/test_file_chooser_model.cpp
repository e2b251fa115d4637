// The file chooser's model on real folders, without its window: what it opens
// with, the folder tree it grows, what the name box and the preview show for
// an entry, and what its commands do to the listing.
#include "import/file_chooser_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace tphcq;
using tphcq::test::TempDir;
using tphcq::test::writeText;

namespace {

std::vector<std::string> texts(const FileChooserModel& model)
{
    std::vector<std::string> out;
    for (const ChooserEntry& e : model.listing().entries) out.push_back(e.text);
    return out;
}

// The tree item at the end of the folder's chain; null when the tree lacks
// any item of the way.
const ChooserTreeItem* treeItem(const FileChooserModel& model, const std::string& folder)
{
    const auto chain = treeChainFor(folder, readVolumes());
    if (!chain) return nullptr;
    const std::vector<ChooserTreeItem>* level = &model.tree();
    const ChooserTreeItem* item = nullptr;
    std::vector<std::string> way{chain->root};
    way.insert(way.end(), chain->names.begin(), chain->names.end());
    for (const std::string& text : way) {
        const auto found = std::find_if(level->begin(), level->end(),
                                        [&](const ChooserTreeItem& i) { return i.text == text; });
        if (found == level->end()) return nullptr;
        item = &*found;
        level = &item->children;
    }
    return item;
}

struct ChooserFolder {
    TempDir dir;
    std::string pics = dir.file("pics");
    std::string recent;
    ChooserMemory memory;
    ChooserFolder()
    {
        fs::create_directories(pics + "/sub");
        fs::create_directories(dir.file("Desktop/on desk"));
        for (const char* f : {"a.png", "b.jpg", "readme.txt"}) writeText(pics + "/" + f, "x");
        writeText(pics + "/图片.desktop", "[Desktop Entry]\nType=Link\nURL=file://" + pics + "/a.png\n");
        memory.readRecent = [this] { return recent; };
        memory.writeRecent = [this](const std::string& t) { recent = t; };
    }
    ChooserPlaces places() const { return {dir.file("Documents"), dir.file("Desktop"), dir.file("Public")}; }
};

}  // namespace

TEST(FileChooserModel, OpensWithTheTypeAndTheFolderAndItsWayInTheTree)
{
    ChooserFolder f;
    f.memory.typeIndex = 1;
    FileChooserModel model(f.memory, f.pics, -1, f.places());
    EXPECT_EQ(model.typeIndex(), 1);
    EXPECT_EQ(model.typeText(), "文本文件(*.txt;*.ini)");
    EXPECT_EQ(model.pathBoxText(), f.pics);
    EXPECT_EQ(texts(model), (std::vector<std::string>{"sub", "readme.txt"}));

    // The volumes, then the desktop and the network place.
    const std::vector<ChooserTreeItem>& tree = model.tree();
    ASSERT_EQ(tree.size(), readVolumes().size() + 2);
    EXPECT_EQ(tree.front().text, "/");
    EXPECT_EQ(tree[tree.size() - 2].text, desktopPlace);
    EXPECT_EQ(tree[tree.size() - 2].image, treeDesktop);
    EXPECT_EQ(tree.back().text, networkPlace);
    EXPECT_EQ(tree.back().image, treeNetwork);
    const ChooserTreeItem* shown = treeItem(model, f.pics);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->expanded);
    EXPECT_EQ(shown->image, treeFolder);

    struct Case {
        int asked;
        int remembered;
        int opened;
    };
    for (const Case& c : std::vector<Case>{{2, 1, 2}, {-1, 3, 3}, {9, 1, 0}, {-1, -5, 0}}) {
        f.memory.typeIndex = c.remembered;
        EXPECT_EQ(FileChooserModel(f.memory, f.pics, c.asked, f.places()).typeIndex(), c.opened) << c.asked;
    }
}

TEST(FileChooserModel, EnteringAFolderGrowsTheTreeOnceAndOnlyFromAFolder)
{
    ChooserFolder f;
    FileChooserModel model(f.memory, f.pics, 0, f.places());
    EXPECT_TRUE(model.enterEntry("sub"));
    EXPECT_EQ(model.pathBoxText(), f.pics + "/sub");
    EXPECT_TRUE(texts(model).empty());
    model.goUp();
    EXPECT_EQ(model.pathBoxText(), f.pics);
    EXPECT_TRUE(model.enterEntry("sub"));
    const ChooserTreeItem* pics = treeItem(model, f.pics);
    ASSERT_NE(pics, nullptr);
    ASSERT_EQ(pics->children.size(), 1u);
    EXPECT_EQ(pics->children[0].text, "sub");
    EXPECT_TRUE(pics->children[0].expanded);

    // A file asks for "确定" and leaves the folder shown.
    model.goUp();
    EXPECT_FALSE(model.enterEntry("a.png"));
    EXPECT_EQ(model.pathBoxText(), f.pics);

    // A folder entered from a place leaves the tree alone.
    model.showPlace(desktopPlace);
    EXPECT_EQ(texts(model), (std::vector<std::string>{"on desk"}));
    const auto treeBefore = model.treeRevision();
    EXPECT_TRUE(model.enterEntry("on desk"));
    EXPECT_EQ(model.pathBoxText(), f.dir.file("Desktop/on desk"));
    EXPECT_EQ(model.treeRevision(), treeBefore);
    EXPECT_EQ(treeItem(model, f.dir.file("Desktop/on desk")), nullptr);

    // A tree item's texts, root first, name its folder.
    const auto chain = treeChainFor(f.pics + "/sub", readVolumes());
    ASSERT_TRUE(chain);
    std::vector<std::string> way{chain->root};
    way.insert(way.end(), chain->names.begin(), chain->names.end());
    model.chooseTreeItem(way);
    EXPECT_EQ(model.pathBoxText(), f.pics + "/sub");
}

TEST(FileChooserModel, DescribesTheCurrentEntryForTheNameBoxAndThePreview)
{
    ChooserFolder f;
    FileChooserModel model(f.memory, f.pics, 0, f.places());
    struct Case {
        std::string text;
        int selected;
        std::string name;
        std::string preview;
    };
    const std::vector<Case> cases = {
        {"a.png", 1, "a.png", f.pics + "/a.png"},
        {"a.png", 2, "a.png", ""},
        {"readme.txt", 1, "readme.txt", ""},
        {"sub", 1, "", ""},
        {"图片.desktop", 1, "图片", ""},
    };
    for (const Case& c : cases) {
        const ChooserEntryView view = model.describeEntry(c.text, c.selected);
        EXPECT_EQ(view.nameBoxText, c.name) << c.text;
        EXPECT_EQ(view.previewPath, c.preview) << c.text;
    }
    // The drives and the recent folders are no files to name.
    f.recent = f.pics;
    for (const char* place : {computerPlace, recentPlace}) {
        model.showPlace(place);
        const std::string first = model.listing().entries.at(0).text;
        EXPECT_TRUE(model.describeEntry(first, 1).nameBoxText.empty()) << place;
        EXPECT_FALSE(model.entriesEditable()) << place;
    }
}

TEST(FileChooserModel, CommandsChangeTheFolderAndTheListingTogether)
{
    ChooserFolder f;
    FileChooserModel model(f.memory, f.pics, 0, f.places());
    EXPECT_TRUE(model.entriesEditable());
    const auto listed = model.listingRevision();

    const auto made = model.makeFolder();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->text, "新建文件夹");
    EXPECT_EQ(made->icon, iconFolder);
    EXPECT_TRUE(fs::is_directory(f.pics + "/新建文件夹"));
    EXPECT_EQ(texts(model).back(), "新建文件夹");

    EXPECT_EQ(model.renameEntry("新建文件夹", "新 名"), iconFolder);
    EXPECT_TRUE(fs::is_directory(f.pics + "/新 名"));
    EXPECT_EQ(model.renameEntry("readme.txt", "notes.ini"), iconSettings);
    EXPECT_EQ(model.renameEntry("a.png", "b.jpg"), std::nullopt);
    EXPECT_TRUE(fs::exists(f.pics + "/a.png"));
    const auto now = texts(model);
    EXPECT_NE(std::find(now.begin(), now.end(), "notes.ini"), now.end());
    EXPECT_EQ(std::find(now.begin(), now.end(), "readme.txt"), now.end());

    // Gone behind the chooser's back: still listed, as nothing was trashed.
    fs::remove(f.pics + "/b.jpg");
    EXPECT_EQ(model.deleteEntry("b.jpg"), ChooserDelete::Failed);
    EXPECT_EQ(texts(model), now);
    // The edits above never listed the folder again.
    EXPECT_EQ(model.listingRevision(), listed);
    EXPECT_EQ(model.openTarget("a.png"), f.pics + "/a.png");

    // Drives are never deleted or given a new folder; recent folders are
    // only forgotten.
    model.showPlace(computerPlace);
    EXPECT_EQ(model.deleteEntry("/"), ChooserDelete::Ignored);
    EXPECT_EQ(model.makeFolder(), std::nullopt);
    f.recent = f.pics + "/sub," + f.pics;
    model.showPlace(recentPlace);
    EXPECT_EQ(texts(model), (std::vector<std::string>{f.pics + "/sub", f.pics}));
    EXPECT_EQ(model.deleteEntry(f.pics + "/sub"), ChooserDelete::Removed);
    EXPECT_EQ(f.recent, f.pics);
    EXPECT_EQ(texts(model), (std::vector<std::string>{f.pics}));
    EXPECT_TRUE(fs::is_directory(f.pics + "/sub"));
}

TEST(FileChooserModel, AcceptedChoicesAndTheTypeLastToTheNextUse)
{
    ChooserFolder f;
    {
        FileChooserModel model(f.memory, f.dir.path(), 0, f.places());
        // A path typed but not confirmed is what "确定" goes by.
        model.editPathBox(f.pics);
        model.chooseType(2);
        // The link file leads to a picture but is no picture type itself.
        EXPECT_EQ(texts(model), (std::vector<std::string>{"sub", "a.png", "b.jpg"}));
        const ChooserAccept accepted = model.accept("a.png", {"a.png", "b.jpg"});
        EXPECT_TRUE(accepted.close);
        EXPECT_EQ(accepted.result, f.pics + "/a.png;" + f.pics + "/b.jpg");
        model.close();
    }
    EXPECT_EQ(f.memory.typeIndex, 2);
    EXPECT_EQ(f.recent, f.pics);
    FileChooserModel next(f.memory, f.dir.path(), -1, f.places());
    EXPECT_EQ(next.pathBoxText(), f.pics);
    EXPECT_EQ(next.typeIndex(), 2);
    EXPECT_EQ(next.accept("x", {}).result, f.pics + "/x.png");
}
