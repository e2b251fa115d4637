// The property window's "文件" tab in the running editor: the folder history
// from the settings file, entering folders and adding pictures by
// double-click, picking a history item and "浏览".
#include "widget_support.h"

#include "import/widgets/local_folder_tab.h"
#include "properties/widgets/property_window.h"

#include <QAbstractItemView>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <filesystem>

namespace fs = std::filesystem;

namespace tphcq::test {
namespace {

// The texts in display order as UTF-8, so one comparison covers which entries are listed, their
// number and their order.
std::vector<std::string> entries(QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Reads the items of the drop-down list alone. The editable text of the box can differ from all of
// them, so tests check it separately.
std::vector<std::string> boxItems(QComboBox* box)
{
    std::vector<std::string> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
    return out;
}

// Encodes a one-colour picture in memory. The callers give their files different sizes, so a
// picture added to the document can be recognised by its width and height.
std::vector<std::uint8_t> pngBytes(int w, int h)
{
    std::vector<std::uint8_t> bytes;
    cv::imencode(".png", solidPicture(w, h, {40, 80, 160, 255}), bytes);
    return bytes;
}

// Both folders belong to the fixture and last for the whole test. tab is null until startOnTab()
// has run.
class LocalFolderTabTest : public WindowTest {
protected:
    TempDir pics;
    TempDir other;
    LocalFolderTab* tab = nullptr;

    // Starts the editor with the history "pics,other" and shows the tab.
    void startOnTab()
    {
        // These names hold a space, quotes and a shell command. Code that pasted them into a
        // command line would split them, or run touch and leave a file named "pwned".
        fs::create_directories(pics.file("相册 $(touch pwned)"));
        writeBytes(pics.file("相册 $(touch pwned)/inner.png"), pngBytes(2, 2));
        writeBytes(pics.file("b 'q\".png"), pngBytes(7, 5));
        // A file that is no picture, there to be left out of the listing.
        writeText(pics.file("notes.txt"), "x");
        writeBytes(other.file("o.jpg"), pngBytes(1, 1));
        // The leading comma and the double comma make empty fields. Split at the commas the value
        // is "", pics, "", other, and just the two real folders may reach the box.
        presetSetting("shuji", "本地目录", "," + pics.path() + ",," + other.path());

        MainWindow& w = start();
        QTabWidget* tabs = w.propertyWindow()->tabs();
        ASSERT_EQ(tabs->tabText(2), QStringLiteral("文件"));
        tab = qobject_cast<LocalFolderTab*>(tabs->widget(2));
        ASSERT_NE(tab, nullptr) << "the tab is the local folder browser";
        tabs->setCurrentIndex(2);
        // The listing may arrive after the tab is shown, so the helper waits for a first entry
        // before any test reads the list.
        ASSERT_TRUE(waitFor([&] { return tab->isVisible() && tab->entryList()->count() > 0; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.propertyWindow()));
    }

    void doubleClick(const std::string& name)
    {
        QListWidget* list = tab->entryList();
        // An exact match found once rules out a missing entry, for which first() would be invalid,
        // as well as one listed twice.
        const auto found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        // Scrolling comes first because visualItemRect() answers in viewport coordinates; a row
        // out of view would put the click outside the visible list.
        list->scrollToItem(found.first());
        // A real double click is a click followed by a press the platform
        // reports as the double click.
        const QPoint at = list->visualItemRect(found.first()).center();
        // Item views take their mouse events on the viewport, so the events are sent there and not
        // to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(LocalFolderTabTest, StartsWithTheHistoryAndListsTheFirstFolder)
{
    startOnTab();
    EXPECT_EQ(tab->folderBox()->objectName(), QStringLiteral("本地目录框"));
    EXPECT_TRUE(tab->folderBox()->isEditable());
    EXPECT_EQ(tab->browseButton()->objectName(), QStringLiteral("浏览钮"));
    EXPECT_EQ(tab->browseButton()->text(), QStringLiteral("浏览"));
    EXPECT_EQ(tab->entryList()->objectName(), QStringLiteral("上传文件框"));
    EXPECT_EQ(tab->entryList()->iconSize(), QSize(32, 32));
    // A lower bound, since icons fetched from the desktop can be added to those of the table.
    EXPECT_GE(tab->iconCount(), kLocalIconCount);

    EXPECT_EQ(boxItems(tab->folderBox()), (std::vector<std::string>{pics.path(), other.path()}));
    EXPECT_EQ(tab->folderBox()->currentText().toStdString(), pics.path());
    // The folder comes before the picture, and "notes.txt" is absent.
    EXPECT_EQ(entries(tab->entryList()), (std::vector<std::string>{"相册 $(touch pwned)", "b 'q\".png"}));
    for (int i = 0; i < tab->entryList()->count(); ++i)
        EXPECT_FALSE(tab->entryList()->item(i)->icon().isNull()) << i;
}

TEST_F(LocalFolderTabTest, DoubleClickingAFolderEntersIt)
{
    startOnTab();
    doubleClick("相册 $(touch pwned)");
    // Waits for the exact new content, because the old listing is not empty and a mere count would
    // be met at once.
    ASSERT_TRUE(waitFor([&] { return entries(tab->entryList()) == std::vector<std::string>{"inner.png"}; }));
    EXPECT_EQ(tab->folderBox()->currentText().toStdString(), pics.file("相册 $(touch pwned)"));
    // "pwned" would appear here if the folder's name had been run as a command from its parent.
    EXPECT_FALSE(fs::exists(pics.file("pwned")));
    // The history stays as it was.
    EXPECT_EQ(boxItems(tab->folderBox()), (std::vector<std::string>{pics.path(), other.path()}));
    // The setting still has its empty fields, which shows that entering a folder did not write it
    // again.
    EXPECT_EQ(editor().settings().read("shuji", "本地目录", ""), "," + pics.path() + ",," + other.path());
}

TEST_F(LocalFolderTabTest, DoubleClickingAPictureAddsItAsOneStep)
{
    startOnTab();
    // The count is taken before the double click, so the check below does not depend on steps
    // recorded earlier.
    const int steps = editor().history().undoSteps();
    doubleClick("b 'q\".png");
    ASSERT_TRUE(waitFor([&] { return editor().document().elementCount() == 1; }));
    const Element& e = editor().document().element(1);
    EXPECT_EQ(e.kind, ElementKind::Picture);
    // Size 7 by 5 belongs to this file alone among those the fixture writes.
    EXPECT_EQ(e.frames.front().size, (Size{7, 5}));
    // The element keeps the file's bytes exactly as they are on disk, not a re-encoded picture.
    EXPECT_EQ(e.images.front().bytes.vector(), fileBytes(pics.file("b 'q\".png")));
    EXPECT_EQ(editor().history().undoSteps(), steps + 1);
    EXPECT_EQ(editor().history().undoLabel(), "添加图片");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(LocalFolderTabTest, PickingAHistoryItemListsIt)
{
    startOnTab();
    QComboBox* box = tab->folderBox();
    QTest::keyClick(box, Qt::Key_F4);
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); })) << "the list never opened";
    // Home and one Down lead to row 1, the second folder of the history, whatever was current
    // before.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return entries(tab->entryList()) == std::vector<std::string>{"o.jpg"}; }));
    EXPECT_EQ(box->currentText().toStdString(), other.path());
}

TEST_F(LocalFolderTabTest, BrowseListsTheChosenFolderAndWritesTheHistory)
{
    startOnTab();
    TempDir chosen;
    writeBytes(chosen.file("新 图.png"), pngBytes(3, 3));
    // The answer must be queued before the click, since the folder dialog takes it from this list
    // when it opens.
    ui.fileAnswers.push_back(chosen.path());
    QTest::mouseClick(tab->browseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return entries(tab->entryList()) == std::vector<std::string>{"新 图.png"}; }));
    EXPECT_EQ(tab->folderBox()->currentText().toStdString(), chosen.path());
    EXPECT_EQ(boxItems(tab->folderBox()), (std::vector<std::string>{pics.path(), other.path(), chosen.path()}));
    // The setting is written as the chosen folder followed by the box's other items in box order.
    // The box itself appends the new folder at its end, so the two orders differ on purpose. The
    // empty fields of the preset value are gone.
    EXPECT_EQ(editor().settings().read("shuji", "本地目录", ""),
              chosen.path() + "," + pics.path() + "," + other.path());

    // Browsing to a folder of the list again keeps the list and moves it to
    // the front of the history.
    ui.fileAnswers.push_back(other.path());
    QTest::mouseClick(tab->browseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return entries(tab->entryList()) == std::vector<std::string>{"o.jpg"}; }));
    EXPECT_EQ(boxItems(tab->folderBox()), (std::vector<std::string>{pics.path(), other.path(), chosen.path()}));
    // With the box at pics, other, chosen, picking other gives other, pics, chosen. The rest
    // follows the box and not the previous setting, which would have given other, chosen, pics.
    EXPECT_EQ(editor().settings().read("shuji", "本地目录", ""),
              other.path() + "," + pics.path() + "," + chosen.path());
}

TEST_F(LocalFolderTabTest, AnEntryWithoutATableIconStillShowsOneAndListingAgainAddsNoMore)
{
    startOnTab();
    // A dangling link with a long extension is listed among the folders and
    // its icon comes from the desktop (or the fallback when it has none).
    TempDir odd;
    // The link's target does not exist, so the entry can be read neither as a folder nor as a
    // picture, yet it must be listed with an icon.
    fs::create_symlink(odd.file("nowhere"), odd.file("gone.backup"));
    ui.fileAnswers.push_back(odd.path());
    QTest::mouseClick(tab->browseButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return entries(tab->entryList()) == std::vector<std::string>{"gone.backup"}; }));
    EXPECT_FALSE(tab->entryList()->item(0)->icon().isNull());
    // Its own icon, or the fallback picture when the desktop has none.
    const int icons = tab->iconCount();
    EXPECT_TRUE(icons == kLocalIconCount || icons == kLocalIconCount + 1) << icons;
    ui.fileAnswers.push_back(odd.path());
    QTest::mouseClick(tab->browseButton(), Qt::LeftButton);
    // The second listing looks just like the first, so there is no change of entries to wait for.
    // The test waits for the queued answer to be taken instead.
    ASSERT_TRUE(waitFor([&] { return ui.fileAnswers.empty(); }));
    EXPECT_EQ(entries(tab->entryList()), std::vector<std::string>{"gone.backup"});
    // An icon fetched for the first listing has to be used again; otherwise the icon count would
    // grow with every visit to the folder.
    EXPECT_EQ(tab->iconCount(), icons);
}

}  // namespace
}  // namespace tphcq::test
