// The whole update against a local server: every listed file fetched and
// checked against its signature, packages unpacked by the rules for
// existing files, the new executable put in place by the replacement
// script once the old process has ended, and the new one started.
#include "test_support.h"
#include "unit/test_update_support.h"
#include "update/update_commands.h"
#include "update/update_install.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace tphcq;
using namespace tphcq::test;

namespace {

// Drives an Updater against a temporary program folder and a local server, both supplied by
// UpdateSite. A test publishes files with or without a matching signature, builds the updater from
// config() and the site's public key, calls download() and then, if that succeeded, install() or
// finishUpdate(). Downloads wait in the program folder under a ".tmp" name until they are
// installed. The refusal tests take a snapshot() of the folder beforehand and demand the same
// content afterwards, so leftovers count as failures too.
std::string readText(const std::string& path)
{
    const auto bytes = fileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Every file below the folder with its content: the folder's whole state.
std::map<std::string, std::string> snapshot(const std::string& folder)
{
    std::map<std::string, std::string> out;
    // Folders are entered as "<dir>", so an empty folder left behind shows up as a difference as
    // well.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? readText(e.path().string()) : "<dir>";
    return out;
}

// A program folder holding an "editor" and the user's files, and a server
// with the update.
struct UpdateSite {
    // Members are initialised in the order they are declared: program and marker are built from
    // dir, which therefore has to come before them.
    TempDir dir;
    LocalHttpServer server;
    Ed25519KeyPair key = testKeyPair();
    std::string program = dir.file("program");
    // Each editor script writes this file when it runs: its absence means that no editor was
    // started, and its first word tells which one was.
    std::string marker = dir.file("started.txt");
    ScriptedUi ui;

    UpdateSite()
    {
        fs::create_directories(program);
        writeText(program + "/tphcq", "#!/bin/sh\necho old > '" + marker + "'\n");
        // The old editor has to be executable like a real one, or a wrong restart of it would
        // leave no trace in the marker.
        fs::permissions(program + "/tphcq", fs::perms::owner_all);
        writeText(program + "/settings.ini", "[设置]\nmine=1\n");
        writeText(program + "/uninst.ini", "old uninstall\n");
        writeText(program + "/readme.txt", "old readme\n");
        writeText(program + "/help.chm", "old help\n");
    }

    // Writes "new" and then each of its arguments on a line of its own, so the marker also shows
    // what the editor was started with.
    std::string newEditor() const { return "#!/bin/sh\nprintf '%s\\n' new \"$@\" > '" + marker + "'\n"; }

    // A package like a real release: the editor, settings, and the rest.
    std::vector<std::uint8_t> package() const
    {
        // Built beside the program folder and not in it, so the archive does not show up in a
        // snapshot().
        const std::string path = dir.file("built.zip");
        // The entries cover the different rules for existing files: settings.ini is kept,
        // uninst.ini is replaced, readme.txt and help.chm are asked about, and plugins/extra.txt
        // is new.
        writeZip(path, {{"tphcq", newEditor(), 0100755},
                        {"settings.ini", "[设置]\nfrom package\n"},
                        {"uninst.ini", "new uninstall\n"},
                        {"readme.txt", "new readme\n"},
                        {"help.chm", "new help\n"},
                        {"plugins/extra.txt", "extra\n"}});
        return fileBytes(path);
    }

    void publish(const std::string& name, const std::vector<std::uint8_t>& bytes, bool sign = true)
    {
        server.set("/xiaz/" + name, bytes);
        // Without sign the server has no ".sig" page for the file, which is how the case of a
        // missing signature is made.
        if (sign) server.set("/xiaz/" + name + ".sig", signBytes(bytes, key.privateKey));
    }

    // waitFor is the id of the process whose end the replacement script waits for; the tests that
    // start no script leave it at 0.
    UpdaterConfig config(std::int64_t waitFor = 0) const
    {
        UpdaterConfig c;
        c.server = server.address();
        c.programFolder = program;
        c.executableName = "tphcq";
        c.unpackFolder = dir.file("home/lsml");
        // Handed on to the new editor, which writes them to the marker for the test to compare.
        c.restartArguments = {"--home", dir.file("home")};
        c.processToReplace = waitFor;
        return c;
    }
};

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

TEST(UpdateInstall, EveryFileFetchedPackageMergedAndEditorReplacedAfterTheOldOneEnds)
{
    UpdateSite site;
    site.publish("b.dll", bytesOf("new library"));
    site.publish("a.zip", site.package());
    const std::vector<std::string> files = {"b.dll", "a.zip"};

    // Stands in for the running editor: the script must wait for its end.
    QProcess running;
    // Without arguments cat runs until its input is closed, so the test decides when the "old
    // editor" ends.
    running.start(QStringLiteral("cat"), {});
    ASSERT_TRUE(running.waitForStarted());

    Updater updater(site.config(running.processId()), site.key.publicKey);
    ASSERT_TRUE(updater.checkFolderWritable().ok);
    TransferProgress progress;
    const UpdateStep got = updater.download(files, progress);
    ASSERT_TRUE(got.ok) << got.message;
    EXPECT_EQ(progress.done.load(), progress.total.load());
    // After the download both files exist only under their temporary names; installing is a
    // separate step.
    for (const auto& f : files) EXPECT_TRUE(fs::exists(site.program + "/" + f + ".tmp")) << f;

    // Answers are used up in the order of the questions, and help.chm is asked about before
    // readme.txt although the package lists it later.
    site.ui.yesNoAnswers = {false, true};  // help.chm: keep; readme.txt: overwrite
    ASSERT_TRUE(finishUpdate(updater, site.ui, files)) << ::testing::PrintToString(site.ui.texts());

    EXPECT_EQ(site.ui.questions,
              (std::vector<std::string>{"help.chm 文件已经存在，是否覆盖？", "readme.txt 文件已经存在，是否覆盖？"}));
    EXPECT_TRUE(site.ui.messages.empty());
    EXPECT_EQ(readText(site.program + "/b.dll"), "new library");
    // The user's settings stay without a question, while uninst.ini below is replaced without one.
    EXPECT_EQ(readText(site.program + "/settings.ini"), "[设置]\nmine=1\n");
    EXPECT_EQ(readText(site.program + "/uninst.ini"), "new uninstall\n");
    EXPECT_EQ(readText(site.program + "/help.chm"), "old help\n");
    EXPECT_EQ(readText(site.program + "/readme.txt"), "new readme\n");
    EXPECT_EQ(readText(site.program + "/plugins/extra.txt"), "extra\n");
    // The package itself is only a carrier: neither its temporary file nor a copy under its real
    // name may remain.
    EXPECT_FALSE(fs::exists(site.program + "/a.zip.tmp"));
    EXPECT_FALSE(fs::exists(site.program + "/a.zip"));
    EXPECT_FALSE(fs::exists(site.dir.file("home/lsml")));
    // Until the old process ends, the old editor stays where it is.
    EXPECT_EQ(readText(site.program + "/tphcq.tmp"), site.newEditor());
    EXPECT_NE(readText(site.program + "/tphcq"), site.newEditor());
    EXPECT_TRUE(fs::exists(site.program + "/update.sh"));
    // The old process is still running, so neither editor may have been started yet.
    EXPECT_FALSE(fs::exists(site.marker));

    // Closing its input ends cat, and that is the event the script is waiting for.
    running.closeWriteChannel();
    ASSERT_TRUE(running.waitForFinished());
    // The script runs in a process of its own, so the result has to be waited for. The shell
    // creates the marker before it writes to it, hence the check of the content and not just of
    // the file.
    ASSERT_TRUE(eventually([&] { return fs::exists(site.marker) && readText(site.marker).find("new") == 0; }))
        << "the new editor never started";
    // The script removes itself at its end; waiting for that keeps the checks below from looking
    // at a replacement half done.
    ASSERT_TRUE(eventually([&] { return !fs::exists(site.program + "/update.sh"); }));
    EXPECT_EQ(readText(site.marker), "new\n--home\n" + site.dir.file("home") + "\n");
    EXPECT_EQ(readText(site.program + "/tphcq"), site.newEditor());
    EXPECT_FALSE(fs::exists(site.program + "/tphcq.tmp"));
    EXPECT_NE(fs::status(site.program + "/tphcq").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(UpdateInstall, ExecutableFetchedOnItsOwnWaitsAsTmpForTheScript)
{
    UpdateSite site;
    site.publish("tphcq", bytesOf(site.newEditor()));
    Updater updater(site.config(), site.key.publicKey);
    TransferProgress progress;
    ASSERT_TRUE(updater.download({"tphcq"}, progress).ok);
    // The callback agrees to every overwrite, and still the executable is not put in place: a
    // running editor is replaced by the script alone.
    ASSERT_TRUE(updater.install({"tphcq"}, [](const std::string&) { return true; }).ok);
    EXPECT_EQ(readText(site.program + "/tphcq.tmp"), site.newEditor());
    EXPECT_NE(readText(site.program + "/tphcq"), site.newEditor());
}

// One way for the signature of a.zip to be missing or wrong; the name of the case is made from its
// label.
struct SignatureCase {
    std::string label;
    // Sets the server up for a.zip; the package's bytes are given.
    std::function<void(UpdateSite&, const std::vector<std::uint8_t>&)> publish;
};

class UpdateRefusedSignature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(UpdateRefusedSignature, NothingInstalledAndSaidSo)
{
    UpdateSite site;
    // b.dll is correctly signed and listed first, so the test also shows that a good file does not
    // stay when a later one is refused.
    site.publish("b.dll", bytesOf("new library"));
    GetParam().publish(site, site.package());
    const auto before = snapshot(site.program);

    Updater updater(site.config(), site.key.publicKey);
    TransferProgress progress;
    const UpdateStep got = updater.download({"b.dll", "a.zip"}, progress);
    EXPECT_FALSE(got.ok);
    // rfind() with position 0 can match only at the start, so this tests that the message begins
    // with the text.
    EXPECT_EQ(got.message.rfind("更新失败！", 0), 0u) << got.message;
    EXPECT_NE(got.message.find("a.zip"), std::string::npos) << got.message;
    EXPECT_EQ(snapshot(site.program), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateRefusedSignature,
    ::testing::Values(
        SignatureCase{"missing",
                      [](UpdateSite& s, const std::vector<std::uint8_t>& zip) { s.publish("a.zip", zip, false); }},
        SignatureCase{"other key",
                      [](UpdateSite& s, const std::vector<std::uint8_t>& zip) {
                          s.server.set("/xiaz/a.zip", zip);
                          // The signature is valid for these bytes but made with another private
                          // key.
                          s.server.set("/xiaz/a.zip.sig", signBytes(zip, testKeyPair().privateKey));
                      }},
        SignatureCase{"changed package",
                      [](UpdateSite& s, const std::vector<std::uint8_t>& zip) {
                          s.publish("a.zip", zip);
                          auto changed = zip;
                          changed[changed.size() / 2] ^= 1;
                          // Replaces the package after publish() has signed it, so the signature
                          // on the server belongs to the unchanged bytes.
                          s.server.set("/xiaz/a.zip", changed);
                      }},
        SignatureCase{"garbage signature",
                      [](UpdateSite& s, const std::vector<std::uint8_t>& zip) {
                          s.server.set("/xiaz/a.zip", zip);
                          s.server.set("/xiaz/a.zip.sig", "<html>not found</html>");
                      }},
        SignatureCase{"package missing",
                      [](UpdateSite& s, const std::vector<std::uint8_t>& zip) {
                          // Only the signature is on the server; the file it belongs to cannot be
                          // fetched.
                          s.server.set("/xiaz/a.zip.sig", signBytes(zip, s.key.privateKey));
                      }}),
    [](const auto& info) {
        std::string name;
        for (char c : info.param.label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

struct PackageCase {
    std::string label;
    std::function<std::vector<std::uint8_t>(UpdateSite&)> make;
};

class UpdateRefusedPackage : public ::testing::TestWithParam<PackageCase> {};

TEST_P(UpdateRefusedPackage, SignedButUnsafeInstallsNothing)
{
    UpdateSite site;
    site.publish("b.dll", bytesOf("new library"));
    // publish() signs whatever make() returns, so the download accepts the package and the refusal
    // has to come from unpacking it.
    site.publish("a.zip", GetParam().make(site));
    const auto before = snapshot(site.program);

    Updater updater(site.config(), site.key.publicKey);
    TransferProgress progress;
    ASSERT_TRUE(updater.download({"b.dll", "a.zip"}, progress).ok);
    EXPECT_FALSE(finishUpdate(updater, site.ui, {"b.dll", "a.zip"}));
    EXPECT_EQ(site.ui.texts(), std::vector<std::string>{"更新失败！解压文件 a.zip 失败！"});
    EXPECT_EQ(site.ui.messages.at(0).icon, MessageIcon::None);
    // The archive is refused before the first question about existing files, so the user is not
    // asked in vain.
    EXPECT_TRUE(site.ui.questions.empty());
    // b.dll was downloaded without trouble, yet neither it nor its ".tmp" file may remain.
    EXPECT_EQ(snapshot(site.program), before);
    EXPECT_FALSE(fs::exists(site.dir.file("home/lsml")));
}

std::string zipBytesOf(UpdateSite& site, const std::vector<ZipEntrySpec>& entries)
{
    writeZip(site.dir.file("made.zip"), entries);
    const auto bytes = fileBytes(site.dir.file("made.zip"));
    return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> asBytes(const std::string& s) { return {s.begin(), s.end()}; }

// The labels serve as test names unchanged, so they may hold only letters, digits and underscores.
// The bomb is 8 << 20 spaces, 8,388,608 bytes once unpacked.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateRefusedPackage,
    ::testing::Values(
        PackageCase{"escapes",
                    [](UpdateSite& s) { return asBytes(zipBytesOf(s, {{"readme.txt", "x"}, {"../escaped", "y"}})); }},
        PackageCase{"absolute", [](UpdateSite& s) { return asBytes(zipBytesOf(s, {{"/etc/escaped", "y"}})); }},
        PackageCase{"link",
                    [](UpdateSite& s) { return asBytes(zipBytesOf(s, {{"tphcq", "/bin/sh", 0120777}})); }},
        PackageCase{"bomb",
                    [](UpdateSite& s) { return asBytes(zipBytesOf(s, {{"readme.txt", std::string(8 << 20, ' ')}})); }},
        PackageCase{"truncated",
                    [](UpdateSite& s) {
                        auto bytes = s.package();
                        // A ZIP file ends with a record of at least 22 bytes that leads to its
                        // directory; cutting 30 bytes removes it.
                        bytes.resize(bytes.size() - 30);
                        return bytes;
                    }}),
    [](const auto& info) { return info.param.label; });

TEST(UpdateInstall, NamesLeavingTheFolderAreNeverFetched)
{
    UpdateSite site;
    Updater updater(site.config(), site.key.publicKey);
    const auto before = snapshot(site.program);
    // Each bad name comes second, behind an acceptable a.zip. The empty request list below shows
    // that the whole list is checked before the first file is fetched.
    for (const std::string bad : {"../x", "/etc/x", "", "sub/x"}) {
        TransferProgress progress;
        const UpdateStep step = updater.download({"a.zip", bad}, progress);
        EXPECT_FALSE(step.ok) << bad;
        EXPECT_EQ(step.message.rfind("更新失败！", 0), 0u) << bad;
    }
    EXPECT_TRUE(site.server.requests().empty());
    EXPECT_EQ(snapshot(site.program), before);
}

TEST(UpdateInstall, UnwritableProgramFolderIsSaid)
{
    UpdateSite site;
    // A plain file where the folder should be fails for every user, whereas missing write
    // permission would not stop root.
    writeText(site.dir.file("plain-file"), "x");
    UpdaterConfig config = site.config();
    config.programFolder = site.dir.file("plain-file");  // not a folder at all
    const UpdateStep step = Updater(config, site.key.publicKey).checkFolderWritable();
    EXPECT_FALSE(step.ok);
    EXPECT_EQ(step.message.rfind("更新失败！", 0), 0u);
    EXPECT_NE(step.message.find(config.programFolder), std::string::npos);
}

}  // namespace
