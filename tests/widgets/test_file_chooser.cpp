// The file chooser window driven with the mouse and the keyboard on real
// folders: choosing pictures, typing a name, making, renaming and deleting
// entries, moving between folders, the tree and the preview.
#include "import/widgets/file_chooser_dialog.h"
#include "test_support.h"
#include "widgets/widget_support.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace tphcq;
using tphcq::test::ScopedEnv;
using tphcq::test::solidPicture;
using tphcq::test::waitFor;
using tphcq::test::whenModal;
using tphcq::test::writePicture;
using tphcq::test::writeText;

namespace {

// Drives the file chooser with mouse and key events on real folders in a temporary directory. The
// free functions find list entries by their text and click, double-click or open the menu on them;
// the fixture fills a folder, keeps the chooser's memory in plain members and opens windows on it.
// Most tests hold the window themselves and read its widgets after each event. The one that goes
// through chooseFiles, which blocks until the dialog closes, must register its actions with
// whenModal first.
QListWidgetItem* entry(QListWidget* list, const std::string& text)
{
    const auto found = list->findItems(QString::fromStdString(text), Qt::MatchExactly);
    // Null stands for no such entry and also for a text listed twice, so a test that finds its
    // entry knows it is listed just once.
    return found.size() == 1 ? found.first() : nullptr;
}

// Gives the texts from top to bottom, so comparing the result checks the sorting as well as the
// content.
std::vector<std::string> entries(QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Qt Test types only Latin letters; other characters arrive as the key
// events an input method sends, one character each.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // The key code is 0 and the text carries the character, which is what a line edit inserts.
        // A QChar is one UTF-16 unit, so a character outside the basic plane would arrive as two
        // halves.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void clickEntry(QListWidget* list, const std::string& text, Qt::KeyboardModifiers mods = {})
{
    QListWidgetItem* item = entry(list, text);
    // A fatal check leaves only this helper; the calling test goes on, and its own checks then
    // report what did not happen.
    ASSERT_NE(item, nullptr) << text;
    // An entry scrolled out of sight has a rectangle outside the viewport, and the click would
    // miss it.
    list->scrollToItem(item);
    // visualItemRect is in the viewport's coordinates, and the viewport is also the widget that
    // takes an item view's mouse events.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualItemRect(item).center());
}

void doubleClickEntry(QListWidget* list, const std::string& text)
{
    QListWidgetItem* item = entry(list, text);
    ASSERT_NE(item, nullptr) << text;
    list->scrollToItem(item);
    // A double click is a click followed by the second press.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Right-clicks the entry and clicks the pop-up menu's item.
void menuCommand(FileChooser& chooser, const std::string& text, const QString& command)
{
    QListWidget* list = chooser.fileList();
    QListWidgetItem* item = entry(list, text);
    ASSERT_NE(item, nullptr) << text;
    list->scrollToItem(item);
    const QPoint at = list->visualItemRect(item).center();
    // The right button's press makes the entry current; the menu comes with
    // the context-menu event the platform sends after it.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
    // Shows that the right click landed on the entry before a command such as delete is chosen
    // from its menu.
    ASSERT_EQ(list->currentItem(), item);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    // sendEvent returns only when the handler does, so the menu has to be popped up without
    // blocking; a handler that ran the menu to its end would hang here.
    QApplication::sendEvent(list->viewport(), &menuEvent);
    QMenu* menu = chooser.entryMenu();
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    QAction* action = nullptr;
    // Looked up by caption and not by position, so moving the menu's items does not break the
    // tests.
    for (QAction* a : menu->actions())
        if (a->text() == command) action = a;
    ASSERT_NE(action, nullptr);
    // A menu draws its actions itself, without a widget for each, so the click goes to the menu at
    // the action's rectangle.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// Each test gets a new folder holding two pictures, a text file and a subfolder, and a memory that
// starts empty.
class FileChooserTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    std::string dir;
    // Shared by the windows a test opens, as the program shares it between uses; this is how a
    // second window knows the folder and type of the first.
    ChooserMemory memory;
    // Stands for the stored list of recent folders: paths joined by commas, as the recent-place
    // test fills it in.
    std::string recent;

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // A folder below the temporary one, so that it has a known name, pics, to look for in the
        // tree.
        dir = temp.path().toStdString() + "/pics";
        fs::create_directory(dir);
        writePicture(dir + "/a.png", solidPicture(40, 30, {0, 0, 255, 255}));
        writePicture(dir + "/b.jpg", solidPicture(40, 30, {0, 255, 0, 255}));
        writeText(dir + "/readme.txt", "hello");
        fs::create_directory(dir + "/sub");
        // Reading and writing go to the member above, so a test can set the list beforehand and
        // look at it afterwards without touching stored settings.
        memory.readRecent = [this] { return recent; };
        memory.writeRecent = [this](const std::string& t) { recent = t; };
    }

    // Points the places under the temporary folder, away from the user's own. The folders are not
    // created here.
    ChooserPlaces places() const
    {
        const std::string root = temp.path().toStdString();
        return {root + "/Documents", root + "/Desktop", root + "/Public"};
    }

    // Type 2 is the pictures; 0 also lists readme.txt, 1 lists it without the pictures, and -1
    // asks for the type used last.
    std::unique_ptr<FileChooser> open(int typeIndex = 2)
    {
        auto chooser = std::make_unique<FileChooser>(memory, FileChooserRequest{dir, typeIndex}, nullptr, places());
        chooser->show();
        chooser->activateWindow();
        // Keyboard focus needs an active window, and several tests wait for focus to move. The
        // check is not fatal because a fatal one can not be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(chooser.get()));
        return chooser;
    }
};

}  // namespace

TEST_F(FileChooserTest, TwoPicturesChosenWithTheMouseComeBackJoinedAndTheFolderIsRemembered)
{
    // Filled in while the dialog is open and checked after chooseFiles has returned, when the
    // dialog can no longer be asked.
    std::string seenTitle;
    QSize seenSize;
    std::vector<std::string> missing;
    whenModal<FileChooser>([&](FileChooser* chooser) {
        seenTitle = chooser->windowTitle().toStdString();
        seenSize = chooser->size();
        // Widgets are looked up by object name, and the absent ones are collected so that one
        // failure lists them all.
        for (const char* name : {"目录显示框", "图形按钮1", "图形按钮7", "图形按钮8", "目录列表框", "图形按钮3",
                                 "图形按钮4", "图形按钮6", "图形按钮5", "图形按钮2", "文件列表框", "图片框1",
                                 "文件名框", "扩展名框", "按钮_确定", "按钮3"})
            if (!chooser->findChild<QWidget*>(QString::fromUtf8(name))) missing.push_back(name);
        clickEntry(chooser->fileList(), "a.png");
        // Control adds to the selection; a plain click would drop a.png.
        clickEntry(chooser->fileList(), "b.jpg", Qt::ControlModifier);
        QTest::mouseClick(chooser->okButton(), Qt::LeftButton);
    });
    const std::string chosen = chooseFiles(nullptr, {dir, 2}, memory);
    EXPECT_EQ(chosen, dir + "/a.png;" + dir + "/b.jpg");
    EXPECT_EQ(seenTitle, "选择文件对话框");
    EXPECT_EQ(seenSize, QSize(744, 427));
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
    // The two records differ in form: the remembered folder ends in a slash, the recent list holds
    // the path without one.
    EXPECT_EQ(memory.rememberedFolder, dir + "/");
    EXPECT_EQ(recent, dir);

    // Two cancels in a row both open where the choice was made.
    for (int use = 0; use < 2; ++use) {
        std::string shown;
        whenModal<FileChooser>([&](FileChooser* chooser) {
            shown = chooser->pathBox()->text().toStdString();
            QTest::mouseClick(chooser->cancelButton(), Qt::LeftButton);
        });
        // The request names "/" but the window opens in the remembered folder, so memory comes
        // before the request. A second round shows that cancelling does not clear it.
        EXPECT_EQ(chooseFiles(nullptr, {"/", -1}, memory), "");
        EXPECT_EQ(shown, dir) << "use " << use;
    }
}

TEST_F(FileChooserTest, ATypedNameWithoutSelectionGetsThePictureExtension)
{
    auto chooser = open(2);
    EXPECT_EQ(chooser->typeBox()->currentText().toStdString(), "图片文件(*.jpg;*.gif;*.bmp;*.png)");
    // The picture type keeps the folder and drops readme.txt.
    EXPECT_EQ(entries(chooser->fileList()), (std::vector<std::string>{"sub", "a.png", "b.jpg"}));
    EXPECT_TRUE(chooser->fileList()->selectedItems().isEmpty());
    QTest::mouseClick(chooser->nameBox(), Qt::LeftButton);
    typeText(chooser->nameBox(), QStringLiteral("新 图"));
    QTest::mouseClick(chooser->okButton(), Qt::LeftButton);
    // A name without an extension gets .png, although jpg comes first in the type's caption.
    EXPECT_EQ(chooser->result(), dir + "/新 图.png");
    EXPECT_EQ(chooser->result().find(';'), std::string::npos);
    EXPECT_TRUE(chooser->isHidden());
    // A typed name confirmed in this window leaves the remembered folder unset, unlike the
    // pictures picked through chooseFiles above.
    EXPECT_TRUE(memory.rememberedFolder.empty());
}

TEST_F(FileChooserTest, TheTypeBoxFiltersAndTheChoiceLastsToTheNextUse)
{
    auto chooser = open(0);
    EXPECT_NE(entry(chooser->fileList(), "readme.txt"), nullptr);
    QTest::mouseClick(chooser->cancelButton(), Qt::LeftButton);
    chooser = open(1);
    // Folders stay listed whatever the type, or there would be no way down into them.
    EXPECT_EQ(entries(chooser->fileList()), (std::vector<std::string>{"sub", "readme.txt"}));
    QTest::mouseClick(chooser->cancelButton(), Qt::LeftButton);
    // The type comes back as 1, the one last used, even though that window was cancelled.
    chooser = open(-1);
    EXPECT_EQ(chooser->typeBox()->currentIndex(), 1);
}

TEST_F(FileChooserTest, NewFolderTakesTheFirstFreeName)
{
    // Takes the plain name, so the button has to number its folders. The count starts at 0: the
    // first click makes 新建文件夹0, the second finds that taken too and makes 新建文件夹1.
    fs::create_directory(dir + "/新建文件夹");
    auto chooser = open();
    QTest::mouseClick(chooser->newFolderButton(), Qt::LeftButton);
    QTest::mouseClick(chooser->newFolderButton(), Qt::LeftButton);
    EXPECT_TRUE(fs::is_directory(dir + "/新建文件夹0"));
    EXPECT_TRUE(fs::is_directory(dir + "/新建文件夹1"));
    ASSERT_NE(entry(chooser->fileList(), "新建文件夹0"), nullptr);
    ASSERT_NE(entry(chooser->fileList(), "新建文件夹1"), nullptr);
    EXPECT_EQ(entry(chooser->fileList(), "新建文件夹1")->data(FileChooser::iconRole).toInt(), int(iconFolder));

    // No folder is made among the drives.
    QTest::mouseClick(chooser->placeButton("我的电脑"), Qt::LeftButton);
    EXPECT_EQ(chooser->pathBox()->text(), QStringLiteral("我的电脑"));
    ASSERT_NE(entry(chooser->fileList(), "/"), nullptr);
    EXPECT_EQ(entry(chooser->fileList(), "/")->data(FileChooser::iconRole).toInt(), int(iconFixedDrive));
    const int before = chooser->fileList()->count();
    // The drives are a list and not a folder, so the click must neither add an entry nor make a
    // folder in the root.
    QTest::mouseClick(chooser->newFolderButton(), Qt::LeftButton);
    EXPECT_EQ(chooser->fileList()->count(), before);
    EXPECT_FALSE(fs::exists("/新建文件夹"));
}

TEST_F(FileChooserTest, EditingAnEntrysTextRenamesItUnlessTheNameIsTaken)
{
    auto chooser = open(0);
    QListWidget* list = chooser->fileList();
    clickEntry(list, "readme.txt");
    QTest::keyClick(list, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    // F2 opens an editor inside the list, which can be recognised only by its taking the focus.
    // The condition stores the widget as it waits, so editor points at it afterwards.
    ASSERT_TRUE(waitFor([&] { return (editor = QApplication::focusWidget()) && editor != list; }));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // The name has a space and characters a shell would expand. It must arrive on disk letter for
    // letter, and the missing pwned below shows that no command was run with it.
    typeText(editor, QStringLiteral("说明 $(touch pwned).txt"));
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return fs::exists(dir + "/说明 $(touch pwned).txt"); }));
    EXPECT_FALSE(fs::exists(dir + "/readme.txt"));
    EXPECT_FALSE(fs::exists(dir + "/pwned"));
    ASSERT_NE(entry(list, "说明 $(touch pwned).txt"), nullptr);

    // A taken name puts the old text back and leaves both files.
    const auto before = tphcq::test::fileBytes(dir + "/b.jpg");
    clickEntry(list, "a.png");
    QTest::keyClick(list, Qt::Key_F2);
    ASSERT_TRUE(waitFor([&] { return (editor = QApplication::focusWidget()) && editor != list; }));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "b.jpg");
    QTest::keyClick(editor, Qt::Key_Return);
    // The focus returns to the list when the editor closes; before that the entry's text is not
    // settled.
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == list; }));
    EXPECT_NE(entry(list, "a.png"), nullptr);
    EXPECT_TRUE(fs::exists(dir + "/a.png"));
    EXPECT_EQ(tphcq::test::fileBytes(dir + "/b.jpg"), before);
}

TEST_F(FileChooserTest, DeleteMovesTheEntryToTheTrashAndSaysSoWhenItCanNot)
{
    // A private trash: the desktop's trash lives under the data folder of
    // the home the file shares its disk with.
    const std::string home = temp.path().toStdString() + "/home";
    fs::create_directories(home + "/data");
    // Both variables are set before the window opens and declared before it, so they are restored
    // only after it is gone.
    const ScopedEnv homeEnv("HOME", home);
    const ScopedEnv dataEnv("XDG_DATA_HOME", home + "/data");

    auto chooser = open(0);
    menuCommand(*chooser, "sub", QStringLiteral("删除"));
    ASSERT_TRUE(waitFor([&] { return !fs::exists(dir + "/sub"); }));
    // The freedesktop trash keeps the items themselves under files, so this shows the folder was
    // moved and not erased.
    EXPECT_TRUE(fs::is_directory(home + "/data/Trash/files/sub"));
    EXPECT_EQ(entry(chooser->fileList(), "sub"), nullptr);

    // Gone behind the window's back: the entry stays and a message says why.
    fs::remove(dir + "/readme.txt");
    std::string message;
    // Registered before the command, since a modal message box holds up the call that opens it
    // until it is accepted.
    whenModal<QMessageBox>([&](QMessageBox* box) {
        message = box->text().toStdString();
        box->accept();
    });
    menuCommand(*chooser, "readme.txt", QStringLiteral("删除"));
    EXPECT_TRUE(waitFor([&] { return !message.empty(); }));
    EXPECT_NE(message.find("readme.txt"), std::string::npos);
    EXPECT_NE(entry(chooser->fileList(), "readme.txt"), nullptr);
}

TEST_F(FileChooserTest, DoubleClickEntersAFolderUpLeavesItAndTheTreeFollows)
{
    writePicture(dir + "/sub/c.png", solidPicture(8, 8, {255, 0, 0, 255}));
    // A link back to the parent: entering it lists pics again, and one could go round without end.
    fs::create_symlink(dir, dir + "/sub/loop");
    auto chooser = open(2);
    doubleClickEntry(chooser->fileList(), "sub");
    EXPECT_EQ(chooser->pathBox()->text().toStdString(), dir + "/sub");
    // Folders come before files: by name alone c.png would stand ahead of loop.
    EXPECT_EQ(entries(chooser->fileList()), (std::vector<std::string>{"loop", "c.png"}));
    // Round the link loop and back again: the same entries each time.
    doubleClickEntry(chooser->fileList(), "loop");
    // The path is kept as walked and the link is not resolved. Each step up therefore drops one
    // name, from sub/loop to sub to pics; from a resolved path the first step would already leave
    // pics.
    EXPECT_EQ(chooser->pathBox()->text().toStdString(), dir + "/sub/loop");
    EXPECT_EQ(entries(chooser->fileList()), (std::vector<std::string>{"sub", "a.png", "b.jpg"}));
    QTest::mouseClick(chooser->upButton(), Qt::LeftButton);
    QTest::mouseClick(chooser->upButton(), Qt::LeftButton);
    EXPECT_EQ(chooser->pathBox()->text().toStdString(), dir);

    // A folder typed into the path box and confirmed with Enter is listed;
    // the Enter does not also accept the dialog.
    chooser->pathBox()->setFocus();
    chooser->pathBox()->selectAll();
    QTest::keyClicks(chooser->pathBox(), QString::fromStdString(dir + "/sub"));
    QTest::keyClick(chooser->pathBox(), Qt::Key_Return);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(entries(chooser->fileList()), (std::vector<std::string>{"loop", "c.png"}));
    QTest::mouseClick(chooser->upButton(), Qt::LeftButton);
    EXPECT_EQ(chooser->pathBox()->text().toStdString(), dir);

    // The tree drops down, shows the way to the folder, and goes when it
    // loses the focus.
    QTreeWidget* tree = chooser->folderTree();
    EXPECT_FALSE(tree->isVisible());
    QTest::mouseClick(chooser->treeButton(), Qt::LeftButton);
    ASSERT_TRUE(tree->isVisible());
    EXPECT_EQ(tree->height(), 400);
    // The tree closes when it loses the focus, so it must have it before the test goes on.
    ASSERT_TRUE(waitFor([&] { return tree->hasFocus(); }));
    EXPECT_TRUE(tree->findItems(QStringLiteral("pics"), Qt::MatchExactly | Qt::MatchRecursive).size() == 1);
    const auto subs = tree->findItems(QStringLiteral("sub"), Qt::MatchExactly | Qt::MatchRecursive);
    // Exactly one sub also shows that the link was not opened in the tree: loop leads back to pics
    // and would bring a second sub with it.
    ASSERT_EQ(subs.size(), 1);
    tree->scrollToItem(subs.first());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(subs.first()).center());
    // Choosing a folder closes the tree and lists that folder in one click.
    EXPECT_FALSE(tree->isVisible());
    EXPECT_EQ(chooser->pathBox()->text().toStdString(), dir + "/sub");

    QTest::mouseClick(chooser->treeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return tree->hasFocus(); }));
    QTest::mouseClick(chooser->nameBox(), Qt::LeftButton);
    // Moves the focus outright, whatever the click did, because losing it is what closes the tree.
    chooser->nameBox()->setFocus();
    EXPECT_TRUE(waitFor([&] { return !tree->isVisible(); }));
}

TEST_F(FileChooserTest, ThePreviewShowsOnePictureAndTheNameBoxItsName)
{
    auto chooser = open(0);
    QListWidget* list = chooser->fileList();
    clickEntry(list, "a.png");
    EXPECT_TRUE(chooser->previewShown());
    EXPECT_EQ(chooser->nameBox()->text(), QStringLiteral("a.png"));
    // With two pictures selected there is no single one to preview, while the name box follows the
    // entry clicked last.
    clickEntry(list, "b.jpg", Qt::ControlModifier);
    EXPECT_FALSE(chooser->previewShown());
    EXPECT_EQ(chooser->nameBox()->text(), QStringLiteral("b.jpg"));
    clickEntry(list, "readme.txt");
    EXPECT_FALSE(chooser->previewShown());
    // A folder is no file name to return, so the box is emptied instead of keeping readme.txt.
    clickEntry(list, "sub");
    EXPECT_TRUE(chooser->nameBox()->text().isEmpty());

    // The preview follows the window's size; the list and the buttons keep
    // their distance to the bottom.
    chooser->resize(900, 500);
    ASSERT_TRUE(waitFor([&] { return chooser->width() == 900 && chooser->height() == 500; }));
    // The left and top edges stay at 552 and 20 while the size grows with the window: 340 by 476
    // here, leaving 8 pixels at the right and 4 at the bottom.
    EXPECT_EQ(chooser->preview()->geometry(), QRect(552, 20, 900 - 560, 500 - 24));
    EXPECT_EQ(list->height(), 500 - 105);
    // Measured from the bottom edge: this row lies 58 above it, at 442, and the type and cancel
    // row 28 above it, at 472.
    EXPECT_EQ(chooser->nameBox()->y(), 500 - 58);
    EXPECT_EQ(chooser->okButton()->y(), 500 - 58);
    EXPECT_EQ(chooser->typeBox()->y(), 500 - 28);
    EXPECT_EQ(chooser->cancelButton()->y(), 500 - 28);
}

TEST_F(FileChooserTest, TheRecentPlaceListsTheFoldersOfEarlierChoices)
{
    recent = dir + "/sub," + dir;
    auto chooser = open(2);
    QTest::mouseClick(chooser->placeButton("我最近的文档"), Qt::LeftButton);
    // Recent folders are shown by their full path, in the stored order, since two of them may end
    // in the same name.
    EXPECT_EQ(entries(chooser->fileList()), (std::vector<std::string>{dir + "/sub", dir}));
    // Forgetting a recent folder leaves the folder itself alone.
    menuCommand(*chooser, dir + "/sub", QStringLiteral("删除"));
    // Only the text is cut from the list, leaving the other folder without a stray comma.
    EXPECT_TRUE(waitFor([&] { return recent == dir; }));
    EXPECT_TRUE(fs::is_directory(dir + "/sub"));
    // The entry's text is a whole path, so entering it must go there and not to a folder of that
    // name below the current one.
    doubleClickEntry(chooser->fileList(), dir);
    EXPECT_EQ(chooser->pathBox()->text().toStdString(), dir);
    EXPECT_NE(entry(chooser->fileList(), "a.png"), nullptr);
}
