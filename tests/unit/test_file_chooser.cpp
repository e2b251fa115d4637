// The file chooser's rules on real folders: listing order and filtering,
// icons, the typed name's extension, new folder names, the result of "确定"
// and what the next use opens with, the places and volumes, and folders
// that can not be read.
#include "import/file_chooser.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tphcq;
using tphcq::test::TempDir;
using tphcq::test::writeText;

namespace {

std::vector<std::string> texts(const ChooserListing& listing)
{
    std::vector<std::string> out;
    for (const auto& e : listing.entries) out.push_back(e.text);
    return out;
}

// Returns the icon of the first entry with this text, or -100 when the listing has no such entry.
int iconOf(const ChooserListing& listing, const std::string& text)
{
    for (const auto& e : listing.entries)
        if (e.text == text) return e.icon;
    return -100;
}

// Index 2 is also the type number that the listing tests pass beside this text, so the two must
// stay in step.
const std::string& pictureType() { return chooserTypes()[2]; }

}  // namespace

TEST(GroupByExtension, PutsEachExtensionTogetherTheFirstGroupFirst)
{
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    // The third case shows the swaps: c.png changes places with b.jpg, giving a, c, b, d, e, then
    // e.png with b.jpg, giving a, c, e, d, b. The .jpg files so end up in reverse order, which a
    // stable sort would not do.
    const std::vector<Case> cases = {
        {{}, {}},
        {{"a.png"}, {"a.png"}},
        // The first group keeps its order; the rest stand as the swaps left them.
        {{"a.png", "b.jpg", "c.png", "d.jpg", "e.png"}, {"a.png", "c.png", "e.png", "d.jpg", "b.jpg"}},
        {{"a.png", "b.jpg", "c.bmp", "d.png", "e.jpg"}, {"a.png", "d.png", "c.bmp", "b.jpg", "e.jpg"}},
        // Extensions compare ignoring case.
        {{"x.TXT", "y.png", "z.txt"}, {"x.TXT", "z.txt", "y.png"}},
        // No "." is the empty extension, a group of its own.
        {{"README", "a.png", "Makefile"}, {"README", "Makefile", "a.png"}},
        // Only the last "." counts.
        {{"a.tar.gz", "b.gz", "c.tar"}, {"a.tar.gz", "b.gz", "c.tar"}},
        {{"a.jpg", "b.jpg", "c.jpg"}, {"a.jpg", "b.jpg", "c.jpg"}},
    };
    for (const Case& c : cases) {
        // The grouping works in place, so it gets a copy and the failure message can still print
        // the names as they were.
        std::vector<std::string> names = c.names;
        groupByExtension(names);
        EXPECT_EQ(names, c.expected) << ::testing::PrintToString(c.names);
    }
}

TEST(FileChooserTypes, AreTheTypeBoxTextsAndGiveTheDefaultExtension)
{
    // The indexes up to 3 used in this and other tests rely on this count.
    ASSERT_EQ(chooserTypes().size(), 4u);
    EXPECT_EQ(chooserTypes()[0], "所有文件(*.*)");
    EXPECT_EQ(chooserTypes()[3], "声音文件(*.mp3;*.wav）");
    struct Case {
        std::string type;
        std::string ext;
    };
    // The extension to add is the last one in the brackets: "*.mp3;*.wav）" gives wav. A text
    // without brackets gives none.
    const std::vector<Case> cases = {
        {chooserTypes()[0], ""},  // "*" is no extension to add
        {chooserTypes()[1], "ini"},
        {chooserTypes()[2], "png"},
        {chooserTypes()[3], "wav"},  // the full-width bracket goes too
        {"位图(*.bmp)", "bmp"},
        {"没有扩展名", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(defaultExtension(c.type), c.ext) << c.type;
}

TEST(FileChooserTypes, KeepOnlyTheListedExtensions)
{
    struct Case {
        std::string name;
        int type;
        bool kept;
    };
    // The whole extension has to match: "a.pn" and "a.g" are here because a plain search for their
    // endings in the type's text would find them. Case is ignored, and in "a.png.txt" only the
    // last ending counts.
    const std::vector<Case> cases = {
        {"a.png", 2, true},  {"b.JPG", 2, true},     {"c.gif", 2, true},   {"readme.txt", 2, false},
        {"a.pn", 2, false},  {"a.g", 2, false},      {"noext", 2, false},  {"a.png.txt", 2, false},
        {"s.ini", 1, true},  {"s.in", 1, false},     {"w.wav", 3, true},   {"m.MP3", 3, true},
        {"w.wa", 3, false},  {"anything.xyz", 0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesType(c.name, chooserTypes()[c.type]), c.kept) << c.name;
}

TEST(FileChooserNewFolder, NamesTheFirstFreeOne)
{
    struct Case {
        std::set<std::string> taken;
        std::string name;
    };
    // The plain name comes first, then the numbers from 0. The first gap is used, so with 0, 1 and
    // 3 taken the result is 2, and a free plain name wins even when 0 is taken.
    const std::vector<Case> cases = {
        {{}, "新建文件夹"},
        {{"新建文件夹"}, "新建文件夹0"},
        {{"新建文件夹", "新建文件夹0"}, "新建文件夹1"},
        {{"新建文件夹", "新建文件夹0", "新建文件夹1", "新建文件夹3"}, "新建文件夹2"},
        {{"新建文件夹0"}, "新建文件夹"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newFolderName([&](const std::string& n) { return c.taken.count(n) > 0; }), c.name);
}

TEST(FileChooserNewFolder, MakesTheFoldersOnDisk)
{
    TempDir dir;
    // The plain name is free, so the first call uses it. The second then finds it taken by a
    // folder and 0 taken by this file, and goes on to 1.
    writeText(dir.file("新建文件夹0"), "a file takes the name too");
    EXPECT_EQ(makeNewFolder(dir.path()), "新建文件夹");
    EXPECT_EQ(makeNewFolder(dir.path() + "/"), "新建文件夹1");
    EXPECT_TRUE(fs::is_directory(dir.file("新建文件夹")));
    EXPECT_TRUE(fs::is_directory(dir.file("新建文件夹1")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("新建文件夹0")));
    // A missing parent folder is not created on the way; both this and an empty path give nullopt.
    EXPECT_EQ(makeNewFolder(dir.file("missing/")), std::nullopt);
    EXPECT_EQ(makeNewFolder(""), std::nullopt);
}

TEST(FileChooserKinds, FoldersAreWhatTheFileSystemSaysOrWhatCanNotBeRead)
{
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    fs::create_directory(dir.file("dotted.dir"));
    writeText(dir.file("a.png"), "x");
    writeText(dir.file("Makefile"), "x");
    fs::create_symlink(dir.file("sub"), dir.file("link.to.sub"));
    // This link's target doesn't exist. Like the never.png below, which isn't there at all, it
    // can't be looked up and therefore counts as a folder in spite of its ending.
    fs::create_symlink(dir.file("gone"), dir.file("dangling.png"));
    struct Case {
        std::string path;
        bool computer;
        bool folder;
    };
    // The last case repeats a.png with the computer flag set: in the list of the computer an entry
    // is a folder, whatever the disk says about it.
    const std::vector<Case> cases = {
        {dir.file("sub"), false, true},         {dir.file("dotted.dir"), false, true},
        {dir.file("a.png"), false, false},      {dir.file("Makefile"), false, false},
        {dir.file("link.to.sub"), false, true}, {dir.file("dangling.png"), false, true},
        {dir.file("never.png"), false, true},   {dir.file("a.png"), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isChooserFolder(c.path, c.computer), c.folder) << c.path;
        // Outside the computer's list a path is either a file or a folder, so the two functions
        // must give opposite answers.
        if (!c.computer) {
            EXPECT_EQ(isChooserFile(c.path), !c.folder) << c.path;
        }
    }
}

TEST(FileChooserIcons, ComeFromTheExtensionTable)
{
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    // A folder with a picture's ending must still get the folder icon, so the kind has to be
    // looked at before the extension.
    fs::create_directory(dir.file("pics.png"));
    // The odd names pin down the table's edges: "h.tml" and "p.e" have icons of their own, while
    // "w.html" and "k.ip" are left to the system.
    const std::vector<std::pair<std::string, int>> cases = {
        {"sub", iconFolder},       {"pics.png", iconFolder}, {"a.png", iconGif},      {"a.PNG", iconGif},
        {"g.gif", iconGif},        {"b.bmp", iconBitmap},    {"c.jpg", iconJpeg},     {"t.txt", iconText},
        {"s.ini", iconSettings},   {"z.zip", iconArchive},   {"r.RAR", iconArchive},  {"h.htm", iconHtml},
        {"h.tml", iconHtml},       {"p.e", iconSource},      {"v.flv", iconVideo},    {"f.swf", iconFlash},
        {"w.html", iconFromSystem}, {"k.ip", iconFromSystem}, {"noext", iconFromSystem},
    };
    for (const auto& [name, icon] : cases) {
        // Two of the names are already folders; writing a file there would spoil the case.
        if (!fs::exists(dir.file(name))) writeText(dir.file(name), "x");
        EXPECT_EQ(chooserIconFor(dir.file(name)), icon) << name;
    }
    // setup.EXE is never created, so the fallback must work from the name alone, and without
    // regard to case.
    EXPECT_EQ(fallbackIconFor(dir.file("setup.EXE")), iconProgram);
    EXPECT_EQ(fallbackIconFor(dir.file("w.html")), iconOtherFile);
}

TEST(FileChooserPreview, ShowsPictureNames)
{
    // The four-letter .jpeg is not among the endings shown, and "pg" has no dot and is shorter
    // than an ending with one. The last name checks that text of several bytes a letter doesn't
    // disturb the comparison.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a.png", true}, {"a.JPG", true}, {"a.gif", true}, {"a.bmp", true}, {"a.ico", true},
        {"a.jpeg", false}, {"a.txt", false}, {"pg", false}, {"图片.png", true},
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(isPreviewName(name), shown) << name;
}

TEST(FileChooserListing, PutsFoldersFirstDescendingThenTheFilesGrouped)
{
    TempDir dir;
    for (const char* f : {"alpha", "beta", "gamma.d"}) fs::create_directory(dir.file(f));
    for (const char* f : {"b.jpg", "a.png", "readme.txt", "c.png", "notes", ".hidden.png"}) writeText(dir.file(f), "x");

    const ChooserListing all = listChooserFolder(dir.path(), 0, chooserTypes()[0]);
    EXPECT_TRUE(all.error.empty());
    // The files start out in ascending order as a.png, b.jpg, c.png, notes, readme.txt; the
    // grouping then swaps c.png with b.jpg. The folders stand in descending order before them,
    // gamma.d among them despite its dot, and .hidden.png is left out.
    EXPECT_EQ(texts(all), (std::vector<std::string>{"gamma.d", "beta", "alpha", "a.png", "c.png", "b.jpg", "notes",
                                                    "readme.txt"}));
    EXPECT_EQ(iconOf(all, "beta"), iconFolder);
    EXPECT_EQ(iconOf(all, "a.png"), iconGif);
    EXPECT_EQ(iconOf(all, "readme.txt"), iconText);

    // With the picture type the folders stay; readme.txt and notes go.
    const ChooserListing pictures = listChooserFolder(dir.path() + "/", 2, pictureType());
    EXPECT_EQ(texts(pictures), (std::vector<std::string>{"gamma.d", "beta", "alpha", "a.png", "c.png", "b.jpg"}));
}

TEST(FileChooserListing, OddNamesAreListedAsTheyAre)
{
    TempDir dir;
    const std::vector<std::string> names = {"a b.png", "q\"'.png", "$(touch pwned).png", "图片 一.png", "`id`.png"};
    for (const auto& n : names) writeText(dir.file(n), "x");
    const ChooserListing listing = listChooserFolder(dir.path(), 2, pictureType());
    const auto listed = texts(listing);
    // Only the names matter here, so they are compared as sets and the order is left to the test
    // above.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), std::set<std::string>(names.begin(), names.end()));
    EXPECT_FALSE(fs::exists(dir.file("pwned")));
    // A command run from a name would create "pwned" in the current folder of the test, not in the
    // temporary one, so both places are checked.
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(FileChooserListing, LinkLoopsListWithoutHangingAndCanNotBeEntered)
{
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    fs::create_symlink(dir.path(), dir.file("sub/back"));  // a loop through the tree
    fs::create_symlink(dir.file("b"), dir.file("a"));      // a loop of links
    fs::create_symlink(dir.file("a"), dir.file("b"));
    fs::create_symlink(dir.file("self.png"), dir.file("self.png"));
    writeText(dir.file("x.png"), "x");

    const ChooserListing top = listChooserFolder(dir.path(), 2, pictureType());
    EXPECT_TRUE(top.error.empty());
    // The links that lead nowhere count as folders. They therefore stand with "sub" in descending
    // order, and the picture type doesn't filter out "a" and "b", which have no extension.
    EXPECT_EQ(texts(top), (std::vector<std::string>{"sub", "self.png", "b", "a", "x.png"}));

    // Walking round the loop lists the same folder again and again.
    std::string deep = dir.file("sub");
    // Each "back" leads to the top again, so the path ends in the same "sub". Twenty links stay
    // below the 40 that Linux follows in one path; beyond that the folder could not be opened.
    for (int i = 0; i < 20; ++i) deep += "/back/sub";
    EXPECT_EQ(texts(listChooserFolder(deep, 0, chooserTypes()[0])), (std::vector<std::string>{"back"}));

    for (const char* loop : {"a", "self.png"}) {
        const ChooserListing inside = listChooserFolder(dir.file(loop), 0, chooserTypes()[0]);
        EXPECT_TRUE(inside.entries.empty()) << loop;
        EXPECT_FALSE(inside.error.empty()) << loop;
        // A link whose target can't be found resolves to its own path, not to an empty one. It
        // still counts as a shortcut, as checked below.
        EXPECT_EQ(resolveShortcut(dir.file(loop)), dir.file(loop));
    }
    EXPECT_TRUE(isShortcut(dir.file("a")));
}

TEST(FileChooserListing, FoldersThatCanNotBeReadAreEmptyWithAReason)
{
    TempDir dir;
    writeText(dir.file("a.png"), "x");
    // A plain file can't be listed any more than a missing folder can. Both must give a reason, so
    // that they can be told from an empty folder.
    for (const std::string& path : {dir.file("missing"), dir.file("a.png")}) {
        const ChooserListing listing = listChooserFolder(path, 0, chooserTypes()[0]);
        EXPECT_TRUE(listing.entries.empty()) << path;
        EXPECT_FALSE(listing.error.empty()) << path;
    }
    fs::create_directory(dir.file("locked"));
    writeText(dir.file("locked/in.png"), "x");
    ::chmod(dir.file("locked").c_str(), 0);
    // Root may read the folder whatever its mode says, so the check makes sense only for other
    // users. The mode is put back afterwards so that the temporary folder can be removed.
    if (::geteuid() != 0) {
        const ChooserListing locked = listChooserFolder(dir.file("locked"), 0, chooserTypes()[0]);
        EXPECT_TRUE(locked.entries.empty());
        EXPECT_FALSE(locked.error.empty());
    }
    ::chmod(dir.file("locked").c_str(), 0700);
}

TEST(FileChooserShortcuts, DesktopLinkFilesAndSymbolicLinksLeadToTheirTargets)
{
    TempDir dir;
    fs::create_directory(dir.file("pics"));
    writeText(dir.file("pics/a.png"), "x");
    writeText(dir.file("图片.desktop"), "[Desktop Entry]\nType=Link\nName=图片\nURL=file://" + dir.file("pics") + "\n");
    // Only entries of Type=Link are shortcuts. This one starts a program, so it must resolve to
    // itself and its command must not be run.
    writeText(dir.file("app.desktop"), "[Desktop Entry]\nType=Application\nExec=sh -c 'touch pwned'\n");
    fs::create_symlink(dir.file("pics/a.png"), dir.file("link.png"));

    EXPECT_TRUE(isShortcut(dir.file("图片.desktop")));
    EXPECT_FALSE(isShortcut(dir.file("app.desktop")));
    EXPECT_TRUE(isShortcut(dir.file("link.png")));
    EXPECT_EQ(resolveShortcut(dir.file("图片.desktop")), dir.file("pics"));
    EXPECT_EQ(resolveShortcut(dir.file("app.desktop")), dir.file("app.desktop"));
    // The expected path is made canonical because the temporary folder may itself be reached
    // through a link.
    EXPECT_EQ(resolveShortcut(dir.file("link.png")), fs::canonical(dir.file("pics/a.png")).string());
    // The flag says whether the entry is a shortcut whose ending is to be hidden; without it the
    // name stays whole.
    EXPECT_EQ(shortcutDisplayName("图片.desktop", true), "图片");
    EXPECT_EQ(shortcutDisplayName("图片.desktop", false), "图片.desktop");
    EXPECT_EQ(entryPath(dir.path(), "图片.desktop", {}), dir.file("pics"));

    // The link file leads to a folder, so it is listed among the folders.
    const ChooserListing listing = listChooserFolder(dir.path(), 2, pictureType());
    // link.png leads to a file and so stands among the files. The Chinese name comes before "pics"
    // because the order is descending and its UTF-8 bytes are higher than those of plain letters.
    EXPECT_EQ(texts(listing), (std::vector<std::string>{"图片.desktop", "pics", "link.png"}));
    EXPECT_FALSE(fs::exists(dir.file("pwned")));
}

TEST(FileChooserPlaces, StandForTheirFolders)
{
    // These folders need not exist: the places are turned into paths as text, without a look at
    // the disk.
    const ChooserPlaces places{"/home/u/Documents", "/home/u/Desktop", "/home/u/Public"};
    // A folder comes back with exactly one slash at its end, so a name can be put right behind it.
    // The computer and the recent list have no folder of their own and give an empty text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"我的文档", "/home/u/Documents/"}, {"桌面", "/home/u/Desktop/"}, {"网上邻居", "/home/u/Public/"},
        {"我的电脑", ""},                   {"我最近的文档", ""},         {"/srv/pics", "/srv/pics/"},
        {"/", "/"},                         {"/srv/pics/", "/srv/pics/"},
    };
    for (const auto& [text, folder] : cases) EXPECT_EQ(placeFolder(text, places), folder) << text;
    // In the computer's and the recent list the entries are full paths already, so nothing is put
    // before them.
    EXPECT_EQ(entryPath("我的电脑", "/home", places), "/home");
    EXPECT_EQ(entryPath("我最近的文档", "/srv/pics", places), "/srv/pics");
    EXPECT_EQ(entryPath("桌面", "a.png", places), "/home/u/Desktop/a.png");
    EXPECT_FALSE(systemPlaces().network.empty());
}

TEST(FileChooserUp, CutsAtTheLastSlash)
{
    // A slash at the end doesn't count as a level, and the step up from "/a" keeps the slash of
    // the root. The root and the places have nothing above them and give nullopt.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", std::nullopt},
        {"我的电脑", std::nullopt}, {"桌面", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, up] : cases) EXPECT_EQ(upFolder(text), up) << text;
}

TEST(FileChooserVolumes, AreTheMountedFileSystemsWithoutPseudoOnes)
{
    // Each line holds the device, the mount point, the type and the options. Spaces in a mount
    // point are written as \040 and must be turned back. The table also holds a volume listed
    // twice, a file used as a mount point and a line with too few fields.
    const std::string mounts =
        "overlay / overlay rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "sysfs /sys sysfs ro 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "/dev/sdb1 /media/u/USB\\040Stick vfat rw 0 0\n"
        "/dev/sr0 /media/cd iso9660 ro 0 0\n"
        "server:/x /mnt/nfs nfs rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "/dev/sda1 /etc/hosts ext4 rw 0 0\n"
        "garbage\n";
    const std::vector<Volume> volumes = parseMounts(mounts);
    std::vector<std::pair<std::string, VolumeKind>> got;
    for (const Volume& v : volumes) got.emplace_back(v.mountPoint, v.kind);
    // The result is in the order of the mount points, not of the table. The overlay at "/" is kept
    // as a fixed drive, while proc, tmpfs and sysfs go, /home appears once, and /etc/hosts is left
    // out because it is a file.
    const std::vector<std::pair<std::string, VolumeKind>> expected = {
        {"/", VolumeKind::Fixed},
        {"/home", VolumeKind::Fixed},
        {"/media/cd", VolumeKind::Optical},
        {"/media/u/USB Stick", VolumeKind::Removable},
        {"/mnt/nfs", VolumeKind::Other},
    };
    EXPECT_EQ(got, expected);
    const ChooserListing drives = listComputer(volumes);
    EXPECT_EQ(iconOf(drives, "/"), iconFixedDrive);
    EXPECT_EQ(iconOf(drives, "/home"), iconFixedDrive);
    EXPECT_EQ(iconOf(drives, "/media/cd"), iconOtherDrive);
    EXPECT_EQ(iconOf(drives, "/mnt/nfs"), iconOtherDrive);
    // The indexes follow the sorted order above: 2 is /media/cd and 1 is /home.
    EXPECT_EQ(volumeTreeImage(volumes[2]), treeOptical);
    EXPECT_EQ(volumeTreeImage(volumes[1]), treeDrive);

    // The machine's own table: "/" always first, every volume a folder.
    const std::vector<Volume> here = readVolumes();
    // front() on an empty list is undefined, so the test has to stop here if no volume was found.
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(here.front().mountPoint, "/");
    for (const Volume& v : here) EXPECT_TRUE(fs::is_directory(v.mountPoint)) << v.mountPoint;
}

TEST(FileChooserTree, ChainsAFolderBelowTheVolumeThatHoldsIt)
{
    const std::vector<Volume> volumes = {{"/", VolumeKind::Fixed}, {"/home", VolumeKind::Fixed}};
    // Both volumes contain this path; the deeper one wins, and only the parts below it become
    // names.
    const auto inHome = treeChainFor("/home/u/pics/", volumes);
    ASSERT_TRUE(inHome);
    EXPECT_EQ(inHome->root, "/home");
    EXPECT_EQ(inHome->names, (std::vector<std::string>{"u", "pics"}));
    // "/homely" begins with the letters of "/home" but doesn't lie below it, so the comparison
    // must end at a slash. A bare prefix test would choose the wrong volume.
    const auto inRoot = treeChainFor("/homely/x", volumes);
    ASSERT_TRUE(inRoot);
    EXPECT_EQ(inRoot->root, "/");
    EXPECT_EQ(inRoot->names, (std::vector<std::string>{"homely", "x"}));
    EXPECT_FALSE(treeChainFor("桌面", volumes));
    // The root already ends in a slash, so none is added after it, unlike after "/home". A place
    // standing alone is returned as it is.
    EXPECT_EQ(joinTreePath({"/", "homely", "x"}), "/homely/x");
    EXPECT_EQ(joinTreePath({"/home", "u"}), "/home/u");
    EXPECT_EQ(joinTreePath({"桌面"}), "桌面");
}

TEST(FileChooserRecent, KeepsTenFoldersNewestFirst)
{
    EXPECT_EQ(addRecentFolders("", {"/a/"}), "/a");
    // /b is already in the list and moves to the front instead of appearing twice. The folders
    // added together keep their order and lose the slash at the end.
    EXPECT_EQ(addRecentFolders("/a,/b", {"/b/", "/c"}), "/b,/c,/a");
    EXPECT_EQ(addRecentFolders("/a", {"/x,y/", "/"}), "/,/a");  // a "," can not be kept in the list
    std::string text;
    // After fifteen additions the list holds the ten latest, f14 down to f5; f0 to f4 have dropped
    // out at the end.
    for (int i = 0; i < 15; ++i) text = addRecentFolders(text, {"/f" + std::to_string(i)});
    const auto kept = parseRecentFolders(text);
    ASSERT_EQ(kept.size(), 10u);
    EXPECT_EQ(kept.front(), "/f14");
    EXPECT_EQ(kept.back(), "/f5");
    // Empty pieces between, before or after the commas are skipped.
    EXPECT_EQ(parseRecentFolders(",/a,,/b,"), (std::vector<std::string>{"/a", "/b"}));
}

TEST(FileChooserAccept, JoinsTheSelectedPathsAndRemembersTheFolder)
{
    TempDir dir;
    writeText(dir.file("a.png"), "x");
    writeText(dir.file("b.jpg"), "x");
    std::string recent = "/old";
    ChooserMemory memory;
    // The recent list is read and written through these two functions, so a plain string can take
    // the place of the stored setting.
    memory.readRecent = [&] { return recent; };
    memory.writeRecent = [&](const std::string& t) { recent = t; };

    const ChooserAccept accepted =
        acceptChooser({dir.path(), "b.jpg", pictureType(), {"a.png", "b.jpg"}}, {}, memory);
    EXPECT_TRUE(accepted.close);
    // Both selected names are in the result, joined by ";", although the name box holds only
    // b.jpg: a selection goes before the typed name.
    EXPECT_EQ(accepted.result, dir.file("a.png") + ";" + dir.file("b.jpg"));
    // The remembered folder ends in a slash, while the recent list keeps the same folder without
    // one.
    EXPECT_EQ(memory.rememberedFolder, dir.path() + "/");
    EXPECT_EQ(recent, dir.path() + ",/old");

    // Cancelling touches nothing, so every next use opens there again.
    for (int use = 0; use < 2; ++use) EXPECT_EQ(openingFolder(memory, "/usr", "/"), dir.path());
}

TEST(FileChooserAccept, TypedNamesGetTheTypesExtension)
{
    const ChooserPlaces places{"/d/Documents", "/d/Desktop", "/d/Public"};
    struct Case {
        std::string pathBox;
        std::string name;
        int type;
        bool close;
        std::string result;
    };
    // The extension is added only when the name has none and the type offers one. A typed full
    // path ignores the path box. An empty name closes with an empty result, but a name typed in
    // the computer's list has no folder to go to, so the chooser stays open.
    const std::vector<Case> cases = {
        {"/pics", "x", 2, true, "/pics/x.png"},
        {"/pics", "x", 1, true, "/pics/x.ini"},
        {"/pics", "x", 3, true, "/pics/x.wav"},
        {"/pics", "x", 0, true, "/pics/x"},
        {"/pics", "x.gif", 2, true, "/pics/x.gif"},
        {"/", "x", 2, true, "/x.png"},
        {"桌面", "x", 2, true, "/d/Desktop/x.png"},
        {"/pics", "/tmp/y", 2, true, "/tmp/y.png"},
        {"/pics", "", 2, true, ""},
        {"我的电脑", "x", 2, false, ""},
    };
    for (const Case& c : cases) {
        // No functions for the recent list are set here, and nothing is selected: a typed name
        // must get through without either, and it leaves the remembered folder alone.
        ChooserMemory memory;
        const ChooserAccept a = acceptChooser({c.pathBox, c.name, chooserTypes()[c.type], {}}, places, memory);
        EXPECT_EQ(a.close, c.close) << c.pathBox << " " << c.name;
        EXPECT_EQ(a.result, c.result) << c.pathBox << " " << c.name;
        EXPECT_TRUE(memory.rememberedFolder.empty());
    }
}

TEST(FileChooserAccept, ResolvesLinksAndTakesFullPathsFromTheRecentList)
{
    TempDir dir;
    fs::create_directory(dir.file("pics"));
    writeText(dir.file("pics/a.png"), "x");
    fs::create_symlink(dir.file("pics/a.png"), dir.file("link.png"));
    ChooserMemory memory;
    EXPECT_EQ(acceptChooser({dir.path(), "link.png", pictureType(), {"link.png"}}, {}, memory).result,
              fs::canonical(dir.file("pics/a.png")).string());
    // The result is the link's target, but the folder remembered is the one the link was picked
    // in, not "pics".
    EXPECT_EQ(memory.rememberedFolder, dir.path() + "/");

    // Entries of the recent list are full paths and are taken as they stand. That list is no
    // folder, so the one remembered before is kept.
    const ChooserAccept fromRecent = acceptChooser({"我最近的文档", "pics", pictureType(), {dir.file("pics")}}, {}, memory);
    EXPECT_EQ(fromRecent.result, dir.file("pics"));
    EXPECT_EQ(memory.rememberedFolder, dir.path() + "/");
}

TEST(FileChooserOpening, FallsBackFromRememberedToGivenToCurrent)
{
    TempDir dir;
    fs::create_directory(dir.file("given"));
    ChooserMemory memory;
    // The given folder must exist to be used, and comes back without its last slash. The current
    // folder is the last resort and is returned even if it doesn't exist, as "/cur" shows.
    EXPECT_EQ(openingFolder(memory, dir.file("given/"), "/cur"), dir.file("given"));
    EXPECT_EQ(openingFolder(memory, dir.file("missing"), "/cur/"), "/cur");
    EXPECT_EQ(openingFolder(memory, "", "/"), "/");
    memory.rememberedFolder = dir.path() + "/";
    EXPECT_EQ(openingFolder(memory, dir.file("given"), "/cur"), dir.path());
    memory.rememberedFolder = "/";
    EXPECT_EQ(openingFolder(memory, dir.file("given"), "/cur"), "/");
    // A remembered folder that has been removed since is passed over, and the given one is used
    // again.
    memory.rememberedFolder = dir.file("removed/");
    EXPECT_EQ(openingFolder(memory, dir.file("given"), "/cur"), dir.file("given"));
}

TEST(FileChooserRename, NeverReplacesAnotherEntryOrLeavesTheFolder)
{
    TempDir dir;
    writeText(dir.file("a.png"), "A");
    writeText(dir.file("b.png"), "B");
    fs::create_directory(dir.file("sub"));
    // On Linux a plain rename replaces an existing file without asking, so the taken name has to
    // be refused beforehand; the content of b.png is compared below to prove it was left alone.
    EXPECT_FALSE(renameChooserEntry(dir.path(), "a.png", "b.png"));
    EXPECT_FALSE(renameChooserEntry(dir.path(), "a.png", "sub"));
    // A slash or ".." in the new name would move the entry to another folder, so such names are
    // refused.
    EXPECT_FALSE(renameChooserEntry(dir.path(), "a.png", "sub/a.png"));
    EXPECT_FALSE(renameChooserEntry(dir.path(), "a.png", ".."));
    EXPECT_FALSE(renameChooserEntry(dir.path(), "a.png", ""));
    EXPECT_FALSE(renameChooserEntry(dir.path(), "missing.png", "c.png"));
    EXPECT_EQ(tphcq::test::fileBytes(dir.file("b.png")), std::vector<std::uint8_t>{'B'});
    // Apart from that the name may hold whatever the file system takes: spaces, shell signs and
    // Chinese letters go through unchanged.
    EXPECT_TRUE(renameChooserEntry(dir.path(), "a.png", "$(touch pwned) 图.png"));
    EXPECT_EQ(tphcq::test::fileBytes(dir.file("$(touch pwned) 图.png")), std::vector<std::uint8_t>{'A'});
    EXPECT_TRUE(renameChooserEntry(dir.path(), "sub", "新 sub"));
    EXPECT_TRUE(fs::is_directory(dir.file("新 sub")));
    EXPECT_FALSE(fs::exists(dir.file("pwned")));
}
