#include "editor/settings.h"
#include "platform/gbk.h"
#include "platform/files.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace tphcq {
namespace {

using test::fileBytes;
using test::ScopedEnv;
using test::TempDir;
using test::writeText;

std::string fileText(const std::string& path)
{
    auto b = fileBytes(path);
    return std::string(b.begin(), b.end());
}

TEST(Gbk, RoundTripsChineseAndReplacesWhatItCannotHold)
{
    const std::string utf8 = "草稿目录=D:/图片/";
    const std::string gbk = utf8ToGbk(utf8);
    // "草" is 0xB2DD in GBK.
    ASSERT_GE(gbk.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(gbk[0]), 0xB2);
    EXPECT_EQ(static_cast<unsigned char>(gbk[1]), 0xDD);
    EXPECT_EQ(gbkToUtf8(gbk), utf8);
    EXPECT_EQ(gbkToUtf8(""), "");
    // A lone lead byte and an invalid pair do not stop the conversion.
    EXPECT_EQ(gbkToUtf8("a\x81"), "a\xEF\xBF\xBD");
    EXPECT_EQ(gbkToUtf8(std::string("\xFF\xFFz", 3)), "\xEF\xBF\xBD\xEF\xBF\xBDz");
    // Emoji has no GBK form.
    EXPECT_EQ(utf8ToGbk("x\xF0\x9F\x98\x80y"), "x?y");
}

TEST(Settings, MissingFileAndKeysGiveDefaults)
{
    TempDir dir;
    Settings s(dir.file("tphcq.ini"));
    EXPECT_EQ(s.read("设置", "存储方式", "1"), "1");
    EXPECT_EQ(s.readInt("设定", "默认帧数", 1), 1);
    EXPECT_FALSE(fileExists(s.path()));
}

TEST(Settings, WritesGbkWithCrLfAndReadsBack)
{
    TempDir dir;
    Settings s(dir.file("tphcq.ini"));
    ASSERT_TRUE(s.write("设置", "存储方式", "2"));
    ASSERT_TRUE(s.write("设置", "自动更新", boolText(false)));
    ASSERT_TRUE(s.write("记录", "图片目录", "/home/用户/图片/"));
    ASSERT_TRUE(s.write("设置", "存储方式", "1"));

    const std::string expected = utf8ToGbk("[设置]\r\n存储方式=1\r\n自动更新=假\r\n[记录]\r\n图片目录=/home/用户/图片/\r\n");
    EXPECT_EQ(fileText(s.path()), expected);
    EXPECT_EQ(s.read("设置", "存储方式", "9"), "1");
    EXPECT_EQ(s.read("设置", "自动更新", "真"), "假");
    EXPECT_EQ(s.read("记录", "图片目录", ""), "/home/用户/图片/");
    EXPECT_EQ(s.read("记录", "存储方式", "x"), "x");  // keys belong to their section
}

TEST(Settings, KeepsForeignLinesWhenWriting)
{
    TempDir dir;
    const std::string path = dir.file("tphcq.ini");
    // Garbage lines, a comment, LF-only endings, bytes that are not GBK, and
    // a last line without a line break.
    const std::string original = "garbage without equals\n; comment=1\n" +
                                 utf8ToGbk("[shuji]\n本地目录=,/a,,/b\n") + "\xFF\xFE\xFD=\x80\x81\n" +
                                 utf8ToGbk("[设定]\r\n默认帧数 = 5 ");
    writeText(path, original);
    Settings s(path);
    EXPECT_EQ(s.readInt("设定", "默认帧数", 1), 5);
    EXPECT_EQ(s.read("shuji", "本地目录", ""), ",/a,,/b");
    EXPECT_EQ(s.read("SHUJI", "本地目录", ""), ",/a,,/b");

    const std::string before = fileText(path);
    ASSERT_TRUE(s.write("shuji", "新键", "v"));
    ASSERT_TRUE(s.write("设定", "默认帧数", "3"));
    const std::string after = fileText(path);
    // Every original line but the rewritten one survives byte for byte.
    EXPECT_NE(after.find("garbage without equals\n"), std::string::npos);
    EXPECT_NE(after.find(utf8ToGbk("本地目录=,/a,,/b\n")), std::string::npos);
    // A new key goes to the end of its section, after the section's last line.
    EXPECT_NE(after.find("\xFF\xFE\xFD=\x80\x81\n" + utf8ToGbk("新键=v\r\n[设定]")), std::string::npos);
    EXPECT_EQ(s.readInt("设定", "默认帧数", 1), 3);
    EXPECT_EQ(after.find(utf8ToGbk("默认帧数 = 5")), std::string::npos);
    EXPECT_GT(after.size(), before.size());
}

TEST(Settings, NumbersReadLeniently)
{
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {{"5", 5}, {" 12abc", 12}, {"-3", -3}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647}};
    for (const Case& c : cases) EXPECT_EQ(parseLeadingInt(c.text), c.value) << c.text;
}

TEST(Files, PathHelpers)
{
    EXPECT_EQ(folderOf("/home/u/a.png"), "/home/u/");
    EXPECT_EQ(folderOf("/a.png"), "/");
    EXPECT_EQ(folderOf("a.png"), "");
    EXPECT_EQ(extensionOf("/x/y/PIC.PNG"), "PNG");
    EXPECT_EQ(extensionOf("/x.y/file"), "y/file");
    EXPECT_EQ(extensionOf("noext"), "noext");

    TempDir dir;
    const std::string p = dir.file("lx1.jpg");
    EXPECT_EQ(uniqueFileName(p), p);
    writeText(p, "x");
    EXPECT_EQ(uniqueFileName(p), dir.file("lx1(1).jpg"));
    writeText(dir.file("lx1(1).jpg"), "x");
    EXPECT_EQ(uniqueFileName(p), dir.file("lx1(2).jpg"));
    const std::string bare = dir.file("bare");
    writeText(bare, "x");
    EXPECT_EQ(uniqueFileName(bare), bare + "(1)");
}

TEST(Files, WorkingFoldersFollowHomeOrRunDirectory)
{
    const WorkingFolders h = resolveWorkingFolders("/opt/tphcq/", "/tmp/home");
    EXPECT_EQ(h.runDir, "/opt/tphcq");
    EXPECT_EQ(h.settingsFile, "/tmp/home/tphcq.ini");
    EXPECT_EQ(h.tempImageFolder, "/tmp/home/lstpml");
    EXPECT_EQ(h.exportFolder, "/tmp/home/temporary");
    EXPECT_EQ(h.updateFolder, "/tmp/home/lsml");
    EXPECT_EQ(h.helpFile, "/opt/tphcq/guide/index.html");

    TempDir dir;
    const WorkingFolders r = resolveWorkingFolders(dir.path());
    EXPECT_EQ(r.settingsFile, dir.file("tphcq.ini"));
    EXPECT_EQ(r.tempImageFolder, dir.file("lstpml"));
}

// Where the program's own files and the user's are, by what lies around the
// program: a build folder holds the guide beside the program; an installed
// program (or a package unpacked anywhere) finds it under
// <prefix>/share/tphcq and keeps the user's files in the XDG folders, even
// where this user could write the program folder.
TEST(Files, InstalledProgramTakesItsFilesFromTheSharePrefixAndKeepsTheUsersInXdg)
{
    TempDir dir;
    const std::string config = dir.file("config"), cache = dir.file("cache");
    const ScopedEnv configEnv("XDG_CONFIG_HOME", config);
    const ScopedEnv cacheEnv("XDG_CACHE_HOME", cache);
    const ScopedEnv homeEnv("HOME", dir.file("user"));
    struct Case {
        std::string name;
        std::vector<std::string> folders;  // made below the case's root
        std::string runDir;
        std::string dataDir;
        bool installed;
    };
    const std::vector<Case> cases = {
        {"build folder", {"build/guide"}, "build", "build", false},
        {"unpacked package", {"usr/bin", "usr/share/tphcq/guide"}, "usr/bin", "usr/share/tphcq", true},
        // A build that happens to lie in a prefix keeps its own guide.
        {"guide beside and in share", {"usr/bin/guide", "usr/share/tphcq/guide"}, "usr/bin", "usr/bin", false},
        {"no guide anywhere", {"bare"}, "bare", "bare", false},
        {"share of another program", {"opt/bin", "opt/share/other"}, "opt/bin", "opt/bin", false},
    };
    for (const Case& c : cases) {
        const std::string root = dir.file(std::to_string(&c - cases.data()));
        for (const std::string& folder : c.folders) ASSERT_TRUE(makeFolders(root + "/" + folder));
        const std::string runDir = root + "/" + c.runDir;
        const WorkingFolders f = resolveWorkingFolders(runDir + "/");
        EXPECT_EQ(f.runDir, runDir) << c.name;
        EXPECT_EQ(f.dataDir, root + "/" + c.dataDir) << c.name;
        EXPECT_EQ(f.helpFile, root + "/" + c.dataDir + "/guide/index.html") << c.name;
        EXPECT_EQ(f.installed, c.installed) << c.name;
        EXPECT_EQ(f.settingsFile, c.installed ? config + "/tphcq/tphcq.ini" : runDir + "/tphcq.ini") << c.name;
        EXPECT_EQ(f.tempImageFolder, c.installed ? cache + "/tphcq/lstpml" : runDir + "/lstpml") << c.name;
        EXPECT_EQ(f.exportFolder, c.installed ? cache + "/tphcq/temporary" : runDir + "/temporary") << c.name;
        // The file dialogs of an installed editor open in the user's home,
        // not in /usr/bin.
        EXPECT_EQ(f.dialogFolder, c.installed ? dir.file("user") : runDir) << c.name;

        // --home still takes everything the user's.
        const WorkingFolders home = resolveWorkingFolders(runDir, dir.file("home"));
        EXPECT_EQ(home.settingsFile, dir.file("home/tphcq.ini")) << c.name;
        EXPECT_EQ(home.helpFile, f.helpFile) << c.name;
        EXPECT_EQ(home.installed, c.installed) << c.name;
    }
}

TEST(Files, AtomicWriteReplacesWholeFileOrNothing)
{
    TempDir dir;
    const std::string p = dir.file("out.bin");
    writeText(p, std::string(100, 'a'));
    ASSERT_TRUE(writeFileAtomically(p, std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(fileBytes(p), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(writeFileAtomically(dir.file("missing/out.bin"), std::vector<std::uint8_t>{1}));
    // A folder in the way of the target: the write fails and leaves no litter.
    makeFolders(dir.file("adir"));
    EXPECT_FALSE(writeFileAtomically(dir.file("adir"), std::vector<std::uint8_t>{1}));
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

TEST(Files, DeleteFilesInKeepsSubfolders)
{
    TempDir dir;
    writeText(dir.file("a.jpg"), "1");
    writeText(dir.file("b"), "2");
    makeFolders(dir.file("sub"));
    writeText(dir.file("sub/c.jpg"), "3");
    deleteFilesIn(dir.path());
    EXPECT_FALSE(fileExists(dir.file("a.jpg")));
    EXPECT_FALSE(fileExists(dir.file("b")));
    EXPECT_TRUE(fileExists(dir.file("sub/c.jpg")));
    deleteFilesIn(dir.file("nonexistent"));  // nothing to do, no failure
}

}  // namespace
}  // namespace tphcq
