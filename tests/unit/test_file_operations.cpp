// The files port's operations on real folders: listings, what a path leads
// to, shortcuts, the mounts table, the user's folders (XDG variables pointed
// at a temporary home), the trash, renames and new folders.
#include "platform/file_operations.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tphcq;
using tphcq::test::fileBytes;
using tphcq::test::ScopedEnv;
using tphcq::test::TempDir;
using tphcq::test::writeText;

namespace {

// A home of its own: HOME and the XDG folders inside the temporary folder.
struct TempHome {
    // Members are initialised in the order they are declared: home takes its path from dir, and
    // the three environment entries take theirs from home. Moving one above what it reads would
    // hand it an unset value.
    TempDir dir;
    std::string home = dir.file("home");
    ScopedEnv homeEnv{"HOME", home};
    ScopedEnv dataEnv{"XDG_DATA_HOME", home + "/.local/share"};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", home + "/.config"};
    // The variables are already set when this body runs. The trash folder is deliberately not made
    // here, so whatever a test finds under it was put there by moveToTrash.
    TempHome()
    {
        fs::create_directories(home + "/.local/share");
        fs::create_directories(home + "/.config");
    }
    // Builds a path without touching the disk: trash("files") is where the entries themselves
    // land, trash("info") holds their .trashinfo records.
    std::string trash(const std::string& sub) const { return home + "/.local/share/Trash/" + sub; }
};

// The error code makes a folder that can't be opened come back as an empty list, so the caller's
// comparison fails with a readable message instead of an exception. Sorting is needed because
// directory iteration has no fixed order.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Byte order is not dictionary order: '$' (0x24) comes before 'A' (0x41), capitals before small
// letters, and UTF-8 names with lead bytes such as 0xE5 after all of ASCII. A locale-aware sort
// would break the expected list.
TEST(FilesPortListing, GivesTheNamesInByteOrderWithoutHiddenOnes)
{
    TempDir dir;
    // The last name is a shell command substitution. It has to come back letter for letter, as
    // plain text.
    for (const char* f : {"b.png", "A.png", "图片.png", ".hidden", "a b.txt", "$(touch pwned)"})
        writeText(dir.file(f), "x");
    for (const char* f : {"sub", ".git"}) fs::create_directory(dir.file(f));

    const FolderNames listed = listFolderNames(dir.path());
    EXPECT_TRUE(listed.error.empty());
    EXPECT_EQ(listed.names, (std::vector<std::string>{"$(touch pwned)", "A.png", "a b.txt", "b.png", "sub", "图片.png"}));
    // A trailing slash on the folder must not change what is listed.
    EXPECT_EQ(listFolderNames(dir.path() + "/").names, listed.names);
    EXPECT_FALSE(fs::exists(dir.file("pwned")));

    // A missing folder, a regular file and an empty path each give no names plus an error text.
    // The text is what tells them apart from a folder that is merely empty, where error stays
    // empty as well.
    for (const std::string& unreadable : {dir.file("missing"), dir.file("b.png"), std::string()}) {
        const FolderNames none = listFolderNames(unreadable);
        EXPECT_TRUE(none.names.empty()) << unreadable;
        EXPECT_FALSE(none.error.empty()) << unreadable;
    }
}

// The two functions look at different things: entryKind goes by what a link leads to, entryExists
// by the entry itself. A dangling link therefore exists and yet has the kind Nothing.
TEST(FilesPortKinds, FollowLinksAndCallWhatCanNotBeReadNothing)
{
    TempDir dir;
    fs::create_directory(dir.file("sub"));
    writeText(dir.file("a.png"), "x");
    fs::create_symlink(dir.file("sub"), dir.file("to-sub"));
    fs::create_symlink(dir.file("a.png"), dir.file("to-a"));
    fs::create_symlink(dir.file("gone"), dir.file("dangling"));
    // A link to itself can never be resolved, so following it must end in Nothing rather than in
    // an endless walk or an exception.
    fs::create_symlink(dir.file("loop"), dir.file("loop"));
    struct Case {
        std::string name;
        EntryKind kind;
        bool exists;
    };
    // In the last case the parent is a regular file, which the system reports with a different
    // error than a missing name. Both have to count as not there.
    const std::vector<Case> cases = {
        {"sub", EntryKind::Folder, true},       {"a.png", EntryKind::File, true},
        {"to-sub", EntryKind::Folder, true},    {"to-a", EntryKind::File, true},
        {"dangling", EntryKind::Nothing, true}, {"loop", EntryKind::Nothing, true},
        {"missing", EntryKind::Nothing, false}, {"a.png/below", EntryKind::Nothing, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entryKind(dir.file(c.name)), c.kind) << c.name;
        EXPECT_EQ(entryExists(dir.file(c.name)), c.exists) << c.name;
    }
}

// Two kinds of shortcut share one resolver. A symbolic link is a shortcut but no link file; a
// .desktop file with Type=Link is both. Anything that leads nowhere usable resolves to its own
// path, so callers get a path back in all these cases.
TEST(FilesPortShortcuts, AreSymbolicLinksAndDesktopLinkFiles)
{
    TempDir dir;
    fs::create_directory(dir.file("pics"));
    fs::create_directory(dir.file("a b"));
    writeText(dir.file("pics/a.png"), "x");
    fs::create_symlink(dir.file("pics/a.png"), dir.file("to-file"));
    fs::create_symlink(dir.file("pics"), dir.file("to-folder"));
    fs::create_symlink(dir.file("gone"), dir.file("dangling"));
    // The shared head of the link files; each one below adds its own URL line, or none at all.
    const std::string link = "[Desktop Entry]\nType=Link\nName=x\n";
    writeText(dir.file("file-url.desktop"), link + "URL=file://" + dir.file("pics") + "\n");
    writeText(dir.file("plain-path.desktop"), link + "URL=" + dir.file("pics/a.png") + "\n");
    // Percent escapes in a file URL are decoded, so a%20b must lead to the folder "a b".
    writeText(dir.file("encoded.desktop"), link + "URL=file://" + dir.path() + "/a%20b\n");
    // With Windows line ends the carriage return must not stay on the group name, the type or the
    // path; a path ending in \r would name nothing.
    writeText(dir.file("crlf.desktop"), "[Desktop Entry]\r\nType=Link\r\nURL=file://" + dir.file("pics") + "\r\n");
    // The ending is matched without regard to case.
    writeText(dir.file("UPPER.DESKTOP"), link + "URL=file://" + dir.file("pics") + "\n");
    writeText(dir.file("web.desktop"), link + "URL=http://example.org/\n");
    writeText(dir.file("no-url.desktop"), link);
    // A launcher has the right ending but the wrong Type, so it is no shortcut, and its Exec line
    // must not be run.
    writeText(dir.file("app.desktop"), "[Desktop Entry]\nType=Application\nExec=sh -c 'touch pwned'\n");
    // The reverse of the launcher: the content of a link file under another ending, which is not
    // enough either.
    writeText(dir.file("link.txt"), link + "URL=file://" + dir.file("pics") + "\n");
    fs::create_directory(dir.file("folder.desktop"));

    struct Case {
        std::string name;
        bool shortcut;
        bool linkFile;
        std::string target;  // empty: the path itself
    };
    // Targets of symbolic links are compared in canonical form, since the temporary folder may
    // itself lie behind a link. Targets of link files are expected just as their URL spells them,
    // apart from the decoding.
    const std::vector<Case> cases = {
        {"to-file", true, false, fs::canonical(dir.file("pics/a.png")).string()},
        {"to-folder", true, false, fs::canonical(dir.file("pics")).string()},
        {"dangling", true, false, ""},
        {"file-url.desktop", true, true, dir.file("pics")},
        {"plain-path.desktop", true, true, dir.file("pics/a.png")},
        {"encoded.desktop", true, true, dir.file("a b")},
        {"crlf.desktop", true, true, dir.file("pics")},
        {"UPPER.DESKTOP", true, true, dir.file("pics")},
        {"web.desktop", true, true, ""},
        {"no-url.desktop", true, true, ""},
        {"app.desktop", false, false, ""},
        {"link.txt", false, false, ""},
        {"folder.desktop", false, false, ""},
        {"pics/a.png", false, false, ""},
        {"missing.desktop", false, false, ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.name);
        EXPECT_EQ(isShortcut(path), c.shortcut) << c.name;
        EXPECT_EQ(isLinkFile(path), c.linkFile) << c.name;
        // An empty target in the table stands for the path coming back unchanged, as for the
        // dangling link and the web address.
        EXPECT_EQ(resolveShortcut(path), c.target.empty() ? path : c.target) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir.file("pwned")));
}

// parseMounts takes the table as text, so odd mounts can be tried without mounting anything. The
// root comes first even when the table lacks it; the rest follow sorted by mount point.
TEST(FilesPortVolumes, ComeFromTheMountsTable)
{
    using K = VolumeKind;
    struct Case {
        std::string what;
        std::string mounts;
        std::vector<std::pair<std::string, VolumeKind>> volumes;
    };
    // The file system type outranks the place: iso9660 under /media is Optical, not Removable.
    // Escapes are octal, so \040 is a blank (32) and \134 a backslash (92); the C++ literals
    // double the backslash. In the duplicate case /mnt/z/ and /mnt/z must become equal before they
    // are compared, or the volume would show up twice.
    const std::vector<Case> cases = {
        {"an empty table still has the root", "", {{"/", K::Fixed}}},
        {"the root's own line adds nothing", "/dev/sda1 / ext4 rw 0 0\n", {{"/", K::Fixed}}},
        {"disks are fixed, other sources are other",
         "/dev/nvme0n1p3 /data ext4 rw 0 0\nserver:/x /mnt/nfs nfs rw 0 0\n",
         {{"/", K::Fixed}, {"/data", K::Fixed}, {"/mnt/nfs", K::Other}}},
        {"optical file systems wherever they are",
         "/dev/sr0 /mnt/dvd udf ro 0 0\n/dev/sr1 /media/u/CD iso9660 ro 0 0\n",
         {{"/", K::Fixed}, {"/media/u/CD", K::Optical}, {"/mnt/dvd", K::Optical}}},
        {"volumes under the removable media folders",
         "/dev/sdb1 /run/media/u/Stick vfat rw 0 0\n/dev/sdc1 /media/Card exfat rw 0 0\n",
         {{"/", K::Fixed}, {"/media/Card", K::Removable}, {"/run/media/u/Stick", K::Removable}}},
        {"blanks and backslashes come escaped",
         "/dev/sdb1 /media/u/My\\040Disk vfat rw 0 0\n/dev/sdb2 /mnt/a\\134b ext4 rw 0 0\n",
         {{"/", K::Fixed}, {"/media/u/My Disk", K::Removable}, {"/mnt/a\\b", K::Fixed}}},
        {"pseudo file systems are left out",
         "tmpfs /mnt/ram tmpfs rw 0 0\ngvfsd-fuse /home/u/.gvfs fuse.gvfsd-fuse rw 0 0\n"
         "/dev/loop0 /opt/app squashfs ro 0 0\n",
         {{"/", K::Fixed}}},
        {"the machine's own folders are left out",
         "/dev/sda1 /boot/efi vfat rw 0 0\n/dev/sda2 /var/lib/docker ext4 rw 0 0\n"
         "/dev/sda2 /etc/hosts ext4 rw 0 0\n/dev/sda3 /run/user/1000 ext4 rw 0 0\n",
         {{"/", K::Fixed}}},
        {"a volume mounted twice is listed once, sorted, without a trailing slash",
         "/dev/sdb1 /mnt/z/ ext4 rw 0 0\n/dev/sdc1 /mnt/b ext4 rw 0 0\n/dev/sdb1 /mnt/z ext4 rw 0 0\n",
         {{"/", K::Fixed}, {"/mnt/b", K::Fixed}, {"/mnt/z", K::Fixed}}},
        {"broken lines are skipped", "garbage\n/dev/sdb1\nnone relative ext4 rw 0 0\n", {{"/", K::Fixed}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, VolumeKind>> got;
        for (const Volume& v : parseMounts(c.mounts)) got.emplace_back(v.mountPoint, v.kind);
        EXPECT_EQ(got, c.volumes) << c.what;
    }

    // The real table differs between machines, so just the rules that hold anywhere are checked
    // here: the root leads, and each mount point is a folder.
    const std::vector<Volume> here = readVolumes();
    // This has to be an ASSERT, as front() on an empty vector is undefined.
    ASSERT_FALSE(here.empty());
    EXPECT_EQ(here.front().mountPoint, "/");
    for (const Volume& v : here) EXPECT_EQ(entryKind(v.mountPoint), EntryKind::Folder) << v.mountPoint;
}

TEST(FilesPortUserFolders, AreTheXdgUserFolders)
{
    TempHome t;
    // Without a user-dirs file the desktop's defaults hold.
    UserFolders folders = userFolders();
    EXPECT_EQ(folders.documents, t.home + "/Documents");
    EXPECT_EQ(folders.desktop, t.home + "/Desktop");
    EXPECT_EQ(folders.publicShare, t.home + "/Public");

    // Written after the first call, so the second one must read the file again and not reuse an
    // earlier answer. $HOME is replaced by the temporary home, and the slash after the last name
    // is dropped.
    writeText(t.home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n"
                                                  "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
                                                  "XDG_PUBLICSHARE_DIR=\"$HOME/公共的/\"\n");
    folders = userFolders();
    EXPECT_EQ(folders.documents, t.home + "/文档");
    EXPECT_EQ(folders.desktop, t.home + "/桌面");
    EXPECT_EQ(folders.publicShare, t.home + "/公共的");
}

TEST(FilesPortCurrentFolder, IsTheProcesssWorkingFolder)
{
    TempDir dir;
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process. It is put back before the check, so later
    // tests don't start inside a folder that is gone by then.
    fs::current_path(dir.path());
    const std::string seen = currentFolder();
    fs::current_path(before);
    EXPECT_EQ(seen, fs::canonical(dir.path()).string());
}

TEST(FilesPortTrash, MovesFilesAndFoldersIntoTheUsersTrash)
{
    // Must stand before the first moveToTrash call: it points the XDG data folder at the temporary
    // home, which keeps the entries out of the real user's trash.
    TempHome t;
    TempDir work;
    fs::create_directories(work.file("sub/deeper"));
    writeText(work.file("sub/deeper/in.txt"), "kept");
    writeText(work.file("a.png"), "A");
    writeText(work.file("$(touch pwned) 图.txt"), "x");
    struct Case {
        std::string name;
        bool moved;
    };
    // The order matters: the last a.png fails because the first case has already moved it away.
    const std::vector<Case> cases = {
        {"a.png", true}, {"sub", true}, {"$(touch pwned) 图.txt", true}, {"missing.png", false}, {"a.png", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(moveToTrash(work.file(c.name)), c.moved) << c.name;
        EXPECT_FALSE(fs::exists(work.file(c.name))) << c.name;
    }
    EXPECT_EQ(namesIn(t.trash("files")), (std::vector<std::string>{"$(touch pwned) 图.txt", "a.png", "sub"}));
    // Each trashed entry has one record, named after it with .trashinfo added; the failed moves
    // must leave none behind.
    EXPECT_EQ(namesIn(t.trash("info")), (std::vector<std::string>{"$(touch pwned) 图.txt.trashinfo", "a.png.trashinfo",
                                                                  "sub.trashinfo"}));
    // A folder goes whole, so it can come back as it was.
    EXPECT_EQ(fileBytes(t.trash("files/sub/deeper/in.txt")), (std::vector<std::uint8_t>{'k', 'e', 'p', 't'}));
    EXPECT_FALSE(fs::exists(work.file("pwned")));

    // A second entry of the same name does not replace the first.
    writeText(work.file("a.png"), "B");
    // Three entries were there, so a fourth must appear under some other name, while files/a.png
    // still holds the first file's 'A'.
    EXPECT_TRUE(moveToTrash(work.file("a.png")));
    EXPECT_EQ(namesIn(t.trash("files")).size(), 4u);
    EXPECT_EQ(fileBytes(t.trash("files/a.png")), std::vector<std::uint8_t>{'A'});
}

TEST(FilesPortRename, RenamesButNeverReplaces)
{
    struct Case {
        std::string from;
        std::string to;
        bool renamed;
    };
    // The target name is taken literally: a.txt to "sub" is refused rather than moved into the
    // folder, whereas "sub/a.txt" is a free name and works. A dangling link also occupies its
    // name, which a check that follows links would miss.
    const std::vector<Case> cases = {
        {"a.txt", "c.txt", true},
        {"a.txt", "新 $(touch pwned).txt", true},
        {"sub", "其他 sub", true},
        {"a.txt", "sub/a.txt", true},
        {"a.txt", "b.txt", false},
        {"a.txt", "sub", false},
        {"sub", "a.txt", false},
        {"a.txt", "dangling", false},
        {"missing.txt", "c.txt", false},
        {"a.txt", "nowhere/a.txt", false},
        {"a.txt", "", false},
        {"", "c.txt", false},
    };
    // Each case gets a fresh folder, so a rename that succeeds can't change what the next case
    // finds.
    for (const Case& c : cases) {
        TempDir dir;
        writeText(dir.file("a.txt"), "A");
        writeText(dir.file("b.txt"), "B");
        fs::create_directory(dir.file("sub"));
        fs::create_symlink(dir.file("gone"), dir.file("dangling"));
        // An empty name is passed on as an empty path; joined to the folder it would no longer be
        // empty.
        const std::string from = c.from.empty() ? std::string() : dir.file(c.from);
        const std::string to = c.to.empty() ? std::string() : dir.file(c.to);
        EXPECT_EQ(renameWithoutReplacing(from, to), c.renamed) << c.from << " -> " << c.to;
        // What was there before is all still there, under the old or the new name.
        EXPECT_EQ(fileBytes(dir.file("b.txt")), std::vector<std::uint8_t>{'B'}) << c.from << " -> " << c.to;
        // Asks about the link itself, because exists() follows links and is false for a dangling
        // one even while it is there.
        EXPECT_TRUE(fs::is_symlink(dir.file("dangling"))) << c.from << " -> " << c.to;
        if (c.renamed) {
            EXPECT_FALSE(fs::exists(from)) << c.from << " -> " << c.to;
            EXPECT_TRUE(fs::exists(to)) << c.from << " -> " << c.to;
        } else if (!c.from.empty() && c.from != "missing.txt") {
            // A refused rename must leave its source in place. The missing and the empty source
            // are left out, as they had nothing to keep.
            EXPECT_TRUE(fs::exists(from)) << c.from << " -> " << c.to;
        }
        if (c.from == "a.txt" && c.renamed) {
            EXPECT_EQ(fileBytes(to), std::vector<std::uint8_t>{'A'}) << c.to;
        }
        EXPECT_FALSE(fs::exists(dir.file("pwned")));
    }
}

// Taken means that something already holds the name, whatever it is; Failed means that the folder
// could not be made for another reason, such as a missing parent. The difference lets a caller try
// another name after Taken.
TEST(FilesPortNewFolder, MakesOneFolderOrSaysTheNameIsTaken)
{
    TempDir dir;
    fs::create_directory(dir.file("there"));
    writeText(dir.file("file"), "x");
    fs::create_symlink(dir.file("gone"), dir.file("dangling"));
    fs::create_directory(dir.file("locked"));
    ::chmod(dir.file("locked").c_str(), 0555);
    struct Case {
        std::string path;
        FolderMade made;
    };
    // The same new name appears twice on purpose: the cases run in order against one folder, so it
    // is Made first and Taken afterwards.
    std::vector<Case> cases = {
        {dir.file("新建文件夹"), FolderMade::Made},
        {dir.file("there"), FolderMade::Taken},
        {dir.file("file"), FolderMade::Taken},
        {dir.file("dangling"), FolderMade::Taken},
        {dir.file("新建文件夹"), FolderMade::Taken},
        {dir.file("missing/new"), FolderMade::Failed},
        {dir.file("file/new"), FolderMade::Failed},
        {"", FolderMade::Failed},
    };
    // The owner's write permission means nothing to root.
    if (::geteuid() != 0) cases.push_back({dir.file("locked/new"), FolderMade::Failed});
    for (const Case& c : cases) EXPECT_EQ(makeFolder(c.path), c.made) << c.path;
    EXPECT_TRUE(fs::is_directory(dir.file("新建文件夹")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("file")));
    // The dangling link must not be followed, which would have created the folder it points at.
    EXPECT_FALSE(fs::exists(dir.file("gone")));
    ::chmod(dir.file("locked").c_str(), 0700);
}
