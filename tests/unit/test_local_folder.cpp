// The local folder browser: what a folder lists and with which icons, the
// folder history, and what a double-click on an entry does to the document.
#include "import/local_folder.h"
#include "import/local_folder_commands.h"

#include "editor/editor.h"
#include "test_support.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace tphcq {
namespace {

using test::EditorFixture;
using test::TempDir;

// Encodes a one-colour picture in the format named by ext and returns the file bytes, so a test
// can write them to disk and later compare them with what the document holds. An encoding failure
// is reported but does not stop the test.
std::vector<std::uint8_t> pictureBytes(int w, int h, cv::Scalar bgra, const std::string& ext = ".png")
{
    std::vector<std::uint8_t> bytes;
    if (!cv::imencode(ext, test::solidPicture(w, h, bgra), bytes)) ADD_FAILURE() << "cannot encode " << ext;
    return bytes;
}

// Drops the icons and keeps the order, so a test can compare the listing order by itself.
std::vector<std::string> names(const std::vector<LocalEntry>& entries)
{
    std::vector<std::string> out;
    for (const LocalEntry& e : entries) out.push_back(e.name);
    return out;
}

// A folder made of sub-folders (names ending in "/") and files.
void makeEntries(const TempDir& dir, const std::vector<std::string>& entries)
{
    // The trailing slash is what marks a folder, so a name must not be empty: back() needs at
    // least one character. A folder has to come before the entries placed inside it.
    for (const std::string& e : entries) {
        // Each file gets the same small PNG content whatever its name, even "readme.txt" or
        // "z.jpg". What the listing tests see therefore depends on the names and not on the bytes.
        if (e.back() == '/')
            fs::create_directories(dir.file(e));
        else
            test::writeBytes(dir.file(e), pictureBytes(2, 2, {0, 0, 255, 255}));
    }
}

TEST(LocalFolderList, FoldersFirstDescendingThenPicturesGroupedByExtension)
{
    struct Case {
        const char* what;
        std::vector<std::string> made;
        std::vector<std::string> listed;
    };
    // The group that leads is the one of the first picture by name. With b.png, a.jpg, c.jpg and
    // d.png, a.jpg sorts first, so both .jpg files come before both .png files. Sub-folders run
    // the other way, from c down to a.
    const std::vector<Case> cases = {
        {"sub-folders above the pictures", {"a/", "b/", "c/", "p.png"}, {"c", "b", "a", "p.png"}},
        {"pictures grouped by the first one's extension",
         {"b.png", "a.jpg", "c.jpg", "d.png"},
         {"a.jpg", "c.jpg", "b.png", "d.png"}},
        {"case of the extension is ignored; other types are not listed",
         {"x.PnG", "x.gif", "readme.txt", "y.BMP", "z.jpg"},
         {"x.PnG", "y.BMP", "z.jpg"}},
        {"only a whole extension makes a picture", {"a.P", "a.NG", "a.", "a.pngx", "b.jpg"}, {"b.jpg"}},
        {"hidden names are left out", {".x.png", ".hidden/", "v.png"}, {"v.png"}},
        {"a folder with a dot in its name is a folder", {"2023.05/", "q.png"}, {"2023.05", "q.png"}},
        {"a file without any dot is no folder (and no picture)", {"README", "q.png"}, {"q.png"}},
        {"names with spaces, quotes, $() and Chinese characters",
         {"图 片 $(touch pwned) 'q\".png", "目录 $(x)/"},
         {"目录 $(x)", "图 片 $(touch pwned) 'q\".png"}},
    };
    for (const Case& c : cases) {
        // A new folder for each case, since files left from an earlier case would show up in the
        // listing.
        TempDir dir;
        makeEntries(dir, c.made);
        EXPECT_EQ(names(refreshLocalList(dir.path())), c.listed) << c.what;
        // The trailing "/" is added once, not twice.
        EXPECT_EQ(names(refreshLocalList(dir.path() + "/")), c.listed) << c.what;
        EXPECT_FALSE(fs::exists(dir.file("pwned"))) << c.what;
    }
}

TEST(LocalFolderList, EntriesCarryTheirIcons)
{
    TempDir dir;
    makeEntries(dir, {"sub/", "a.png", "b.BMP", "c.jpg", "d.PNG"});
    // The numbers are icon indices: 0 for a folder, 1 for PNG in either letter case, 2 for BMP and
    // 3 for JPEG. The order is the name order a, b, c, d with b.BMP and d.PNG exchanged: d.PNG
    // moves up to join a.png, and b.BMP ends behind c.jpg although its name sorts earlier.
    const std::vector<LocalEntry> expected = {{"sub", 0}, {"a.png", 1}, {"d.PNG", 1}, {"c.jpg", 3}, {"b.BMP", 2}};
    EXPECT_EQ(refreshLocalList(dir.path()), expected);
}

TEST(LocalFolderList, AFolderThatCannotBeReadListsNothing)
{
    TempDir dir;
    test::writeText(dir.file("plain.txt"), "x");
    // A path that does not exist and a path that is a plain file both give an empty list rather
    // than an exception, so callers need no check beforehand.
    EXPECT_TRUE(refreshLocalList(dir.file("missing")).empty());
    EXPECT_TRUE(refreshLocalList(dir.file("plain.txt")).empty());
}

TEST(LocalFolder, IsFolderEntry)
{
    TempDir dir;  // its path holds no "."
    // Some cases below depend on a path without any dot, such as "README" and "missing". A dot in
    // the temporary folder's own path could be taken for the start of an extension, so the test
    // stops here if there is one.
    ASSERT_EQ(dir.path().find('.'), std::string::npos);
    fs::create_directories(dir.file("pics.old"));
    fs::create_directories(dir.file("pics"));
    test::writeText(dir.file("a.png"), "x");
    test::writeText(dir.file("README"), "x");
    struct Case {
        std::string path;
        bool folder;
    };
    // What exists is judged by what it is: "pics.old" is a folder and "README" is a file. A
    // missing path is judged by its text. No dot means a folder, an ending of zero, three or four
    // letters means a file, and the six letters of "backup" mean a folder again. An ending of five
    // letters is not covered by these cases.
    const std::vector<Case> cases = {
        {dir.file("pics"), true},
        {dir.file("pics.old"), true},
        {dir.file("a.png"), false},
        {dir.file("README"), false},
        {dir.file("missing.png"), false},
        {dir.file("missing.jpeg"), false},
        {dir.file("missing."), false},
        {dir.file("missing.backup"), true},
        {dir.file("missing"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(isFolderEntry(c.path), c.folder) << c.path;
}

TEST(LocalFolder, IconsFromTheTable)
{
    TempDir dir;
    // This one really exists, so being a folder must win over the dot in its name.
    fs::create_directories(dir.file("sub.d"));
    struct Case {
        std::string path;
        int icon;
        int fallback;
    };
    // The "/x/" paths need not exist, because the icon follows from the text: "/x/noext" has no
    // dot and so gets the folder icon. Extensions match as a whole and in any letter case, which
    // is why ".h" is not mistaken for ".htm". The fallback is 5 for .exe and 4 for the rest.
    const std::vector<Case> cases = {
        {dir.file("sub.d"), kFolderIcon, 4},
        {"/x/noext", kFolderIcon, 4},
        {"/x/a.txt", 7, 4},
        {"/x/a.INI", 6, 4},
        {"/x/a.gif", 1, 4},
        {"/x/a.PNG", 1, 4},
        {"/x/a.bmp", 2, 4},
        {"/x/a.Jpg", 3, 4},
        {"/x/a.dll", 8, 4},
        {"/x/a.db", 8, 4},
        {"/x/a.asp", 9, 4},
        {"/x/a.rar", 10, 4},
        {"/x/a.htm", 11, 4},
        {"/x/a.html", 11, 4},
        {"/x/a.h", kOwnFileIcon, 4},
        {"/x/a.zip", kOwnFileIcon, 4},
        {"/x/a.exe", kOwnFileIcon, 5},
        {"/x/a.EXE", kOwnFileIcon, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localIconFor(c.path), c.icon) << c.path;
        EXPECT_EQ(localFallbackIcon(c.path), c.fallback) << c.path;
    }
}

TEST(LocalFolderHistory, SplitLeavesOutEmptyEntries)
{
    // A leading comma and a doubled comma each produce an empty piece, and both are dropped: four
    // pieces become two folders.
    EXPECT_EQ(splitFolderHistory(",/a,,/b"), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(splitFolderHistory("/one"), (std::vector<std::string>{"/one"}));
    EXPECT_TRUE(splitFolderHistory(",,").empty());
    EXPECT_TRUE(splitFolderHistory("").empty());
}

TEST(LocalFolderHistory, CurrentFirstThenTheOthersOfTheFirstEleven)
{
    // Twelve items are one more than the eleven that are looked at. The expected texts start with
    // the current folder and then take /f1 to /f11, leaving the current one out where it is among
    // them. So /f5 gives eleven entries in all and /f12 gives twelve.
    std::vector<std::string> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back("/f" + std::to_string(i));
    std::string firstElevenOthers = "/f12";
    for (int i = 1; i <= 11; ++i) firstElevenOthers += ",/f" + std::to_string(i);
    std::string allButFive = "/f5";
    for (int i = 1; i <= 11; ++i)
        if (i != 5) allButFive += ",/f" + std::to_string(i);

    struct Case {
        std::string current;
        std::vector<std::string> items;
        std::string text;
        bool addCurrent;
    };
    // The text always begins with the current folder, while addCurrent reports whether it was
    // absent from the items examined. In the first case /d/pics is already second, so it moves to
    // the front of the text and needs no adding.
    const std::vector<Case> cases = {
        {"/d/pics", {"/c/a", "/d/pics"}, "/d/pics,/c/a", false},
        {"/d/pics", {"/c/a"}, "/d/pics,/c/a", true},
        {"/d/pics", {}, "/d/pics", true},
        {"/f5", twelve, allButFive, false},
        // The twelfth item is beyond the eleven looked at.
        {"/f12", twelve, firstElevenOthers, true},
    };
    for (const Case& c : cases) {
        const FolderHistoryUpdate u = saveFolderHistory(c.current, c.items);
        EXPECT_EQ(u.text, c.text) << c.current;
        EXPECT_EQ(u.addCurrent, c.addCurrent) << c.current;
    }
}

TEST(LocalFolderHistory, ReadFromTheSettingsWithTheCurrentFolderAsDefault)
{
    EditorFixture f;
    // Nothing has been written to the settings yet, so the history is the process's working folder
    // alone.
    EXPECT_EQ(readFolderHistory(f.editor), std::vector<std::string>{fs::current_path().string()});

    TempDir pics;
    makeEntries(pics, {"a.png", "sub/"});
    // The stored text has a leading and a doubled comma on purpose. The first entry that is not
    // empty becomes the folder shown at the start, and its content is listed at once.
    f.editor.settings().write("shuji", "本地目录", "," + pics.path() + ",,/elsewhere");
    const LocalFolderState s = startLocalFolder(f.editor);
    EXPECT_EQ(s.history, (std::vector<std::string>{pics.path(), "/elsewhere"}));
    EXPECT_EQ(s.folder, pics.path());
    EXPECT_EQ(names(s.entries), (std::vector<std::string>{"sub", "a.png"}));
}

TEST(LocalFolderHistory, BrowseListsTheChosenFolderAndWritesTheHistory)
{
    EditorFixture f;
    TempDir a, b;
    makeEntries(b, {"x.jpg"});
    LocalFolderState s;
    s.history = {"/c/a", b.path()};
    // Folder a is shown without being in the history. The history checked after the first browse
    // still lacks it, so showing a folder does not record it.
    showLocalFolder(s, a.path());

    // One queued answer serves one browse. Both answers are used up by the time of the third call,
    // which then counts as cancelled.
    f.ui.fileAnswers.push_back(b.path());
    ASSERT_TRUE(browseLocalFolder(f.editor, s));
    EXPECT_EQ(s.folder, b.path());
    EXPECT_EQ(names(s.entries), std::vector<std::string>{"x.jpg"});
    EXPECT_EQ(f.editor.settings().read("shuji", "本地目录", ""), b.path() + ",/c/a");
    // The list in memory keeps its order, although the text written to the settings puts the
    // chosen folder first. The two orders differ by design of the expected values, so neither can
    // be checked through the other.
    EXPECT_EQ(s.history, (std::vector<std::string>{"/c/a", b.path()}));

    // A folder new to the list goes at its end and first into the file.
    f.ui.fileAnswers.push_back(a.path());
    ASSERT_TRUE(browseLocalFolder(f.editor, s));
    EXPECT_EQ(f.editor.settings().read("shuji", "本地目录", ""), a.path() + ",/c/a," + b.path());
    EXPECT_EQ(s.history, (std::vector<std::string>{"/c/a", b.path(), a.path()}));

    // Cancelled: nothing changes.
    ASSERT_FALSE(browseLocalFolder(f.editor, s));
    EXPECT_EQ(s.folder, a.path());
    EXPECT_EQ(f.editor.settings().read("shuji", "本地目录", ""), a.path() + ",/c/a," + b.path());
}

struct OpenEntry : EditorFixture {
    TempDir pics;
    LocalFolderState state;
    std::vector<std::string> opened;
    // The lambda holds this, so an OpenEntry must stay where it was built: a copy would go on
    // recording into the original's list.
    OpenWithProgram recordOpen = [this](const std::string& path) {
        opened.push_back(path);
        return true;
    };

    OpenEntry()
    {
        editor.change("加帧", [](Document& d) {
            d.appendFrame();
            d.appendFrame();
        });
        // Has to come after the frames are appended, because a new document has no second frame.
        editor.setCurrentFrame(2);
        // The listing is taken while the folder is still empty. Files that the tests write later
        // are missing from state.entries, yet they can be opened, since opening goes by the folder
        // and the name.
        showLocalFolder(state, pics.path());
    }
    LocalOpenResult open(const std::string& name) { return openLocalEntry(editor, state, name, recordOpen); }
};

TEST(LocalFolderOpen, AFolderIsEnteredWithoutTouchingTheHistory)
{
    OpenEntry f;
    makeEntries(f.pics, {"sub/", "sub/inner.png", "sub/deeper/"});
    EXPECT_EQ(f.open("sub"), LocalOpenResult::EnteredFolder);
    EXPECT_EQ(f.state.folder, f.pics.file("sub"));
    EXPECT_EQ(names(f.state.entries), (std::vector<std::string>{"deeper", "inner.png"}));
    // The third argument of read is the default. Getting "untouched" back shows that entering a
    // folder wrote no history.
    EXPECT_EQ(f.editor.settings().read("shuji", "本地目录", "untouched"), "untouched");
    EXPECT_EQ(f.editor.document().elementCount(), 0);
}

TEST(LocalFolderOpen, MemoryModeAddsThePictureWithItsBytesInTheCurrentFrame)
{
    OpenEntry f;
    f.editor.setStorageMode(ImageStorage::Memory);
    const std::string name = "图 片 $(touch pwned) 'q\".png";
    // Width and height differ so that exchanging them would fail the size check, and the alpha of
    // 128 makes the picture half transparent.
    const auto bytes = pictureBytes(5, 3, {10, 20, 30, 128});
    test::writeBytes(f.pics.file(name), bytes);
    // Building the fixture already changed the document, so the number of undo steps is compared
    // with this value and not with zero.
    const int stepsBefore = f.editor.history().undoSteps();

    EXPECT_EQ(f.open(name), LocalOpenResult::AddedPicture);
    const Document& doc = f.editor.document();
    ASSERT_EQ(doc.elementCount(), 1);
    // Elements are counted from 1, unlike the images and frames inside them, which are ordinary
    // vectors.
    const Element& e = doc.element(1);
    EXPECT_EQ(e.kind, ElementKind::Picture);
    EXPECT_EQ(e.imageStorage, ImageStorage::Memory);
    // The stored bytes equal those of the file, so the picture is kept as it was read and not
    // encoded again.
    EXPECT_EQ(e.images.front().bytes.vector(), bytes);
    EXPECT_EQ(e.frames.front().position, (Point{0, 0}));
    EXPECT_EQ(e.frames.front().size, (Size{5, 3}));
    EXPECT_EQ(e.firstFrame, 2);
    EXPECT_EQ(e.lastFrame, 2);
    EXPECT_EQ(f.editor.history().undoSteps(), stepsBefore + 1);
    EXPECT_EQ(f.editor.history().undoLabel(), "添加图片");
    EXPECT_TRUE(f.opened.empty());
    EXPECT_TRUE(f.ui.messages.empty());
    EXPECT_FALSE(fs::exists(f.pics.file("pwned")));

    // The canvas shows it: frame 2 is current and the picture sits at (0, 0).
    const cv::Vec4b shown = f.editor.canvasImage().at<cv::Vec4b>(1, 1);
    // Compared with the background and not with an exact colour, because a half-transparent
    // picture is blended with what lies under it. The point (1, 1) is inside the 5 x 3 picture.
    EXPECT_NE(shown, f.editor.backgroundLayer().at<cv::Vec4b>(1, 1));

    ASSERT_TRUE(f.editor.undo());
    EXPECT_EQ(f.editor.document().elementCount(), 0);
}

TEST(LocalFolderOpen, DiskModeCopiesToNumberedTemporaryPictures)
{
    OpenEntry f;
    f.editor.setStorageMode(ImageStorage::Disk);
    const auto bytes = pictureBytes(4, 6, {0, 255, 0, 255});
    test::writeBytes(f.pics.file("photo.png"), bytes);

    EXPECT_EQ(f.open("photo.png"), LocalOpenResult::AddedPicture);
    // Opening the same file again must not reuse or overwrite the first copy: the second element
    // gets "tpys(1).png", and both files hold the original bytes.
    EXPECT_EQ(f.open("photo.png"), LocalOpenResult::AddedPicture);
    const std::string temp = f.editor.folders().tempImageFolder;
    const Document& doc = f.editor.document();
    ASSERT_EQ(doc.elementCount(), 2);
    EXPECT_EQ(doc.element(1).imageStorage, ImageStorage::Disk);
    EXPECT_EQ(doc.element(1).images.front().path, temp + "/tpys.png");
    EXPECT_EQ(doc.element(2).images.front().path, temp + "/tpys(1).png");
    EXPECT_EQ(doc.element(2).frames.front().size, (Size{4, 6}));
    EXPECT_EQ(test::fileBytes(temp + "/tpys.png"), bytes);
    EXPECT_EQ(test::fileBytes(temp + "/tpys(1).png"), bytes);
    EXPECT_EQ(f.editor.history().undoLabel(), "添加图片");
    EXPECT_TRUE(f.ui.messages.empty());
}

TEST(LocalFolderOpen, ShownToTheLastFrameWhenTicked)
{
    OpenEntry f;
    f.editor.editFormat().showToLastFrame = true;
    // The extension is passed on so that the content really is JPEG, as the name says.
    test::writeBytes(f.pics.file("p.jpg"), pictureBytes(3, 3, {0, 0, 0, 255}, ".jpg"));
    ASSERT_EQ(f.open("p.jpg"), LocalOpenResult::AddedPicture);
    const Element& e = f.editor.document().element(1);
    EXPECT_EQ(e.firstFrame, 2);
    EXPECT_EQ(e.lastFrame, 3);
    // An element holds one frames entry for each frame it is shown in: from 2 to 3 makes two.
    EXPECT_EQ(e.frames.size(), 2u);
}

TEST(LocalFolderOpen, APictureThatDoesNotDecodeAddsNothingAndSaysSo)
{
    // Each mode gets its own fixture, so messages and undo steps from the first round cannot hide
    // a failure in the second.
    for (ImageStorage mode : {ImageStorage::Memory, ImageStorage::Disk}) {
        OpenEntry f;
        f.editor.setStorageMode(mode);
        test::writeText(f.pics.file("broken.png"), "not a picture");
        const int steps = f.editor.history().undoSteps();
        EXPECT_EQ(f.open("broken.png"), LocalOpenResult::PictureNotAdded);
        EXPECT_EQ(f.editor.document().elementCount(), 0);
        EXPECT_EQ(f.editor.history().undoSteps(), steps);
        EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"打开图像失败\nbroken.png：不是能打开的图片（只能打开 PNG、JPEG 和 BMP）"});
        // Matters for disk mode, where a rejected picture must leave no temporary copy behind.
        EXPECT_FALSE(fs::exists(f.editor.folders().tempImageFolder + "/tpys.png"));
    }
}

TEST(LocalFolderOpen, AFailedCopyAddsNothingAndSaysSo)
{
    OpenEntry f;
    f.editor.setStorageMode(ImageStorage::Disk);
    // The picture itself is valid, so the copy is the step that fails here, and the message
    // differs from the one for a picture that does not decode.
    test::writeBytes(f.pics.file("p.png"), pictureBytes(2, 2, {1, 2, 3, 255}));
    // The temporary folder is gone (a file stands where it was).
    fs::remove_all(f.editor.folders().tempImageFolder);
    test::writeText(f.editor.folders().tempImageFolder, "in the way");
    const int steps = f.editor.history().undoSteps();
    EXPECT_EQ(f.open("p.png"), LocalOpenResult::PictureNotAdded);
    EXPECT_EQ(f.editor.document().elementCount(), 0);
    EXPECT_EQ(f.editor.history().undoSteps(), steps);
    EXPECT_EQ(f.ui.texts(), std::vector<std::string>{"写出文件失败"});
    fs::remove(f.editor.folders().tempImageFolder);
}

TEST(LocalFolderOpen, AnythingElseGoesToTheAssociatedProgramWithItsPathAsIs)
{
    OpenEntry f;
    const std::string name = "说明 $(touch pwned) 'x\".txt";
    test::writeText(f.pics.file(name), "text");
    // Has no dot, like a folder name, but exists as a file and so goes to the program instead of
    // being entered.
    test::writeText(f.pics.file("README"), "text");
    EXPECT_EQ(f.open(name), LocalOpenResult::Opened);
    EXPECT_EQ(f.open("README"), LocalOpenResult::Opened);
    EXPECT_EQ(f.opened, (std::vector<std::string>{f.pics.file(name), f.pics.file("README")}));
    EXPECT_EQ(f.editor.document().elementCount(), 0);
    EXPECT_FALSE(fs::exists(f.pics.file("pwned")));

    // open() passes recordOpen on at the time of the call, so replacing it takes effect at once. A
    // program that reports false turns the result into NotOpened.
    f.recordOpen = [](const std::string&) { return false; };
    EXPECT_EQ(f.open(name), LocalOpenResult::NotOpened);
}

TEST(LocalFolderOpen, TheDecisionFollowsWhatThePathIs)
{
    TempDir dir;
    // "sub.png" is a folder named like a picture, so the kind on disk has to be looked at before
    // the extension. A .gif shares the PNG icon in the table above but does not count as a picture
    // to add.
    makeEntries(dir, {"sub.png/", "a.PNG", "b.gif"});
    EXPECT_EQ(localEntryKind(dir.path(), "sub.png"), LocalEntryKind::Folder);
    EXPECT_EQ(localEntryKind(dir.path(), "a.PNG"), LocalEntryKind::Picture);
    EXPECT_EQ(localEntryKind(dir.path(), "b.gif"), LocalEntryKind::Other);
    EXPECT_EQ(localEntryKind(dir.path(), "missing.txt"), LocalEntryKind::Other);
}

}  // namespace
}  // namespace tphcq
