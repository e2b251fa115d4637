// The window "自动更新" driven with real clicks, and the launcher that asks
// the server at start-up and shows the window on this thread.
#include "editor/settings.h"
#include "platform/files.h"
#include "test_support.h"
#include "unit/test_update_support.h"
#include "update/widgets/update_window.h"
#include "widget_support.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tphcq;
using namespace tphcq::test;

namespace {

// Finds a button by its exact caption at any depth below `w`, hidden ones included. nullptr means
// that no button bears it, which the first test checks for the three captions used later.
QPushButton* button(QWidget* w, const QString& text)
{
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

std::string readText(const std::string& path)
{
    const auto bytes = fileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// Every path below the folder, sorted; empty for one that cannot be listed.
std::vector<std::string> pathsBelow(const std::string& folder)
{
    std::vector<std::string> paths;
    // The error_code forms report a missing or unreadable folder through `ec` instead of throwing,
    // and the loop then ends with what it has. Sorting is needed because a directory lists its
    // entries in no fixed order. The result holds names only, so tests that care about contents
    // read the files as well.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        paths.push_back(it->path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Members are built in the order written: `settings` and `program` take their paths from `dir`, so
// `dir` must come first. It is then also destroyed last, after the members that use files below
// it.
struct UpdateWindowTest : ::testing::Test {
    TempDir dir;
    ScriptedUi ui;
    Settings settings{dir.file("tphcq.ini")};
    LocalHttpServer server;
    Ed25519KeyPair key = testKeyPair();
    std::string program = dir.file("program");

    UpdateWindowTest()
    {
        // An installed program in miniature: the executable that a package replaces and a settings
        // file that belongs to the user. The words "old" and "mine" show which copy is in place
        // after an update.
        fs::create_directories(program);
        writeText(program + "/tphcq", "#!/bin/sh\necho old\n");
        writeText(program + "/settings.ini", "mine\n");
    }

    UpdaterConfig config(std::int64_t waitFor = 0)
    {
        UpdaterConfig c;
        c.server = server.address();
        c.programFolder = program;
        c.executableName = "tphcq";
        c.unpackFolder = dir.file("lsml");
        // The process the install script waits for before it swaps the program. The default 0
        // serves the tests that never get as far as an install.
        c.processToReplace = waitFor;
        return c;
    }

    void publishPackage()
    {
        // The package brings its own settings.ini, which must not replace the user's. Mode 0100755
        // marks a regular file that everyone may run. The zip is built beside the program folder,
        // not in it, so listings of that folder do not show it.
        writeZip(dir.file("a.zip"), {{"tphcq", "#!/bin/sh\n: new\n", 0100755}, {"settings.ini", "theirs\n"}});
        const auto bytes = fileBytes(dir.file("a.zip"));
        server.set("/xiaz/a.zip", bytes);
        server.set("/xiaz/a.zip.sig", signBytes(bytes, key.privateKey));
    }
};

TEST_F(UpdateWindowTest, ShowsVersionNotesAndHidesTheBarUntilUpdate)
{
    UpdateWindow plain({"2.0", {"a.zip"}, "", ""}, config(), key.publicKey, ui, settings);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    EXPECT_EQ(plain.windowTitle(), QStringLiteral("tphcq--自动更新"));
    EXPECT_EQ(plain.size(), QSize(363, 256));
    EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("标签_版本"))->text(), QStringLiteral("2.0"));
    EXPECT_EQ(plain.findChild<QPlainTextEdit*>(QStringLiteral("超级编辑框1"))->toPlainText(), QStringLiteral("无说明"));
    // A child of a window that is not shown counts as invisible too, so this check says something
    // only after the window has been exposed.
    EXPECT_FALSE(plain.findChild<QProgressBar*>()->isVisible());
    ASSERT_TRUE(button(&plain, QStringLiteral("更新")) && button(&plain, QStringLiteral("暂不更新")) &&
                button(&plain, QStringLiteral("不再提醒")));

    // The notes carry a backslash and an n as two characters, and the window turns the pair into a
    // real line break.
    UpdateWindow noted({"2.0", {"a.zip"}, "第一行\\n第二行", ""}, config(), key.publicKey, ui, settings);
    EXPECT_EQ(noted.findChild<QPlainTextEdit*>(QStringLiteral("超级编辑框1"))->toPlainText(),
              QStringLiteral("第一行\n第二行"));
    EXPECT_TRUE(server.requests().empty());  // nothing fetched before "更新"
}

TEST_F(UpdateWindowTest, NotNowAndNeverRemind)
{
    UpdateWindow later({"2.0", {"a.zip"}, "", ""}, config(), key.publicKey, ui, settings);
    later.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&later));
    QTest::mouseClick(button(&later, QStringLiteral("暂不更新")), Qt::LeftButton);
    EXPECT_FALSE(later.isVisible());
    EXPECT_EQ(later.choice(), UpdateChoice::NotNow);
    // read() gives "unset" back when the key is absent, which tells an untouched setting from a
    // written one. Putting the update off stores nothing; the other button stores "假", which keeps
    // a later launcher from asking the server.
    EXPECT_EQ(settings.read("设置", "自动更新", "unset"), "unset");

    UpdateWindow never({"2.0", {"a.zip"}, "", ""}, config(), key.publicKey, ui, settings);
    never.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&never));
    QTest::mouseClick(button(&never, QStringLiteral("不再提醒")), Qt::LeftButton);
    EXPECT_FALSE(never.isVisible());
    EXPECT_EQ(never.choice(), UpdateChoice::NeverRemind);
    EXPECT_EQ(settings.read("设置", "自动更新", "unset"), "假");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdateWindowTest, UpdateDownloadsInstallsAndAsksToQuit)
{
    publishPackage();
    QProcess running;  // stands in for this editor; the script waits for it
    // With no arguments cat reads its input until that is closed, so the test decides when the
    // process to be replaced ends.
    running.start(QStringLiteral("cat"), {});
    ASSERT_TRUE(running.waitForStarted());

    UpdateWindow w({"2.0", {"a.zip"}, "", ""}, config(running.processId()), key.publicKey, ui, settings);
    QSignalSpy quit(&w, &UpdateWindow::quitRequested);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QPushButton* update = button(&w, QStringLiteral("更新"));
    QTest::mouseClick(update, Qt::LeftButton);
    EXPECT_FALSE(update->isEnabled());
    EXPECT_TRUE(w.findChild<QProgressBar*>()->isVisible());
    EXPECT_EQ(w.choice(), UpdateChoice::Update);
    ASSERT_TRUE(waitFor([&] { return quit.count() == 1; }, 20000)) << ::testing::PrintToString(ui.texts());
    EXPECT_EQ(w.findChild<QProgressBar*>()->value(), 100);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(readText(program + "/settings.ini"), "mine\n");
    // While the old process runs, the new executable waits beside the old one under a .tmp name,
    // and update.sh is there to swap them. The user's settings.ini has survived although the
    // package holds another.
    EXPECT_EQ(readText(program + "/tphcq.tmp"), "#!/bin/sh\n: new\n");
    EXPECT_TRUE(fs::exists(program + "/update.sh"));

    // End of input ends cat, and waitForFinished also collects it, so the script no longer finds
    // the process. The script's own removal marks the end of its work, which is why the new
    // program is read only after update.sh is gone.
    running.closeWriteChannel();
    ASSERT_TRUE(running.waitForFinished());
    ASSERT_TRUE(waitFor([&] { return !fs::exists(program + "/update.sh"); }, 20000));
    EXPECT_EQ(readText(program + "/tphcq"), "#!/bin/sh\n: new\n");
}

TEST_F(UpdateWindowTest, BadSignatureSaysSoAndLeavesTheFolder)
{
    publishPackage();
    // Replaces the good signature with one made by the right key over other bytes, so what fails
    // is the match with the package, not the form of the signature.
    server.set("/xiaz/a.zip.sig", signBytes({1, 2, 3}, key.privateKey));
    // Shown at once: "1" starts the download as soon as the window shows.
    UpdateWindow w({"2.0", {"a.zip"}, "", "1"}, config(), key.publicKey, ui, settings);
    QSignalSpy quit(&w, &UpdateWindow::quitRequested);
    w.show();
    ASSERT_TRUE(waitFor([&] { return !ui.messages.empty(); }, 20000));
    EXPECT_EQ(ui.texts(), std::vector<std::string>{"更新失败！文件 a.zip 的签名不正确。"});
    EXPECT_EQ(quit.count(), 0);
    // A failed update can be tried again: the button is enabled once more, and neither the
    // downloaded package nor an unpacked program stays behind.
    EXPECT_TRUE(button(&w, QStringLiteral("更新"))->isEnabled());
    EXPECT_FALSE(fs::exists(program + "/a.zip.tmp"));
    EXPECT_FALSE(fs::exists(program + "/tphcq.tmp"));
    EXPECT_EQ(readText(program + "/tphcq"), "#!/bin/sh\necho old\n");
}

// Installed by a package, or in a folder this user cannot write: the check
// still shows the new version, but "更新" says the package manager installs
// it, and nothing is fetched into the program folder or swapped there.
TEST_F(UpdateWindowTest, InstalledOrReadOnlyProgramLeavesTheNewVersionToThePackageManager)
{
    publishPackage();
    settings.write("设置", "更新地址", server.address());
    server.set("/gxxt/Dgxsj.asp?id=1006", "2.0|a.zip|notes");

    // A package unpacked here: the editor in usr/bin, its guide in
    // usr/share/tphcq. The folder stays writable, as /usr/bin is for root.
    const std::string bin = dir.file("root/usr/bin");
    fs::create_directories(bin);
    fs::create_directories(dir.file("root/usr/share/tphcq/guide"));
    writeText(bin + "/tphcq", "#!/bin/sh\necho old\n");
    const std::string locked = dir.file("locked");
    fs::create_directories(locked);
    writeText(locked + "/tphcq", "#!/bin/sh\necho old\n");
    ::chmod(locked.c_str(), 0555);
    // Gives the folder its write permission back when the test ends, also when an ASSERT returns
    // early, so that the files in the temporary folder can be removed.
    struct Unlock {
        std::string folder;
        ~Unlock() { ::chmod(folder.c_str(), 0755); }
    } unlock{locked};

    struct Case {
        std::string name;
        std::string folder;
    };
    std::vector<Case> cases = {
        {"installed package", bin},
        // No file can be made here by anyone, root included.
        {"read-only for everyone", "/proc/self"},
    };
    // Root writes a folder whatever its mode says.
    if (::geteuid() != 0) cases.push_back({"read-only folder", locked});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdaterConfig cfg = config();
        cfg.programFolder = c.folder;
        cfg.installed = resolveWorkingFolders(c.folder).installed;
        EXPECT_EQ(cfg.installed, c.folder == bin);
        // /proc/self changes by itself while the process runs, so for that case the test's own
        // folder is compared before and after instead.
        const std::vector<std::string> before = pathsBelow(c.folder == "/proc/self" ? dir.path() : c.folder);
        ui.messages.clear();

        // The launcher is handed a pointer to this widget, so the widget is declared first and
        // outlives it.
        QWidget parent;
        UpdateLauncher launcher(ui, settings, cfg, key.publicKey, &parent);
        QSignalSpy quit(&launcher, &UpdateLauncher::quitRequested);
        launcher.start();
        ASSERT_TRUE(waitFor([&] { return launcher.window() && launcher.window()->isVisible(); }, 20000));
        UpdateWindow* w = launcher.window();
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("标签_版本"))->text(), QStringLiteral("2.0"));
        QTest::mouseClick(button(w, QStringLiteral("更新")), Qt::LeftButton);

        // Read straight after the click with no wait: the refusal needs no download, so the
        // message is given within the click.
        ASSERT_EQ(ui.texts().size(), 1u);
        const std::string said = ui.texts().front();
        EXPECT_EQ(said, packageManagerUpdateMessage("2.0", c.folder));
        EXPECT_NE(said.find("软件包管理器"), std::string::npos) << said;
        EXPECT_NE(said.find("2.0"), std::string::npos) << said;
        EXPECT_NE(said.find(c.folder), std::string::npos) << said;
        EXPECT_EQ(w->choice(), UpdateChoice::Update);
        EXPECT_FALSE(w->downloading());
        EXPECT_FALSE(w->findChild<QProgressBar*>()->isVisible());
        // The window can still be closed as before; nothing waits to quit.
        EXPECT_TRUE(button(w, QStringLiteral("更新"))->isEnabled());
        EXPECT_EQ(quit.count(), 0);
        // rfind from position 0 tests for a prefix. The version question is expected in the list;
        // a request under /xiaz/ would mean that a package was fetched.
        for (const std::string& asked : server.requests()) EXPECT_EQ(asked.rfind("/xiaz/", 0), std::string::npos) << asked;
        EXPECT_EQ(pathsBelow(c.folder == "/proc/self" ? dir.path() : c.folder), before);
        EXPECT_FALSE(fs::exists(dir.file("lsml")));
    }
    EXPECT_EQ(readText(bin + "/tphcq"), "#!/bin/sh\necho old\n");
}

TEST_F(UpdateWindowTest, LauncherShowsTheWindowOnlyForANewVersion)
{
    QWidget parent;
    {
        UpdateLauncher none(ui, settings, config(), key.publicKey, &parent);
        none.start();  // no "更新地址": nobody is asked
        EXPECT_TRUE(server.requests().empty());
        EXPECT_EQ(none.window(), nullptr);
    }
    settings.write("设置", "更新地址", server.address());
    server.set("/gxxt/Dgxsj.asp?id=1006", "2.0|a.zip|notes");
    UpdateLauncher launcher(ui, settings, config(), key.publicKey, &parent);
    launcher.start();
    ASSERT_TRUE(waitFor([&] { return launcher.window() && launcher.window()->isVisible(); }, 20000));
    // Qt allows widgets only on the GUI thread, so the window has to belong to this one however
    // the server's answer was fetched.
    EXPECT_EQ(launcher.window()->thread(), QThread::currentThread());
    EXPECT_EQ(launcher.window()->findChild<QLabel*>(QStringLiteral("标签_版本"))->text(), QStringLiteral("2.0"));

    settings.write("设置", "自动更新", "假");
    UpdateLauncher off(ui, settings, config(), key.publicKey, &parent);
    const auto asked = server.requests().size();
    off.start();
    EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(UpdateWindowTest, LauncherNeverWaitsForASilentServer)
{
    LocalHttpServer silent(true);
    settings.write("设置", "更新地址", silent.address());
    const auto settingsBefore = fileBytes(dir.file("tphcq.ini"));
    const std::vector<std::string> before = pathsBelow(dir.path());
    // Waiting out the idle limit would outlast the test's own time-out:
    // only the cancel ends this question.
    UpdaterConfig cfg = config();
    cfg.limits.idleTimeoutMs = 600000;
    QWidget parent;
    // Held by pointer so that the test chooses when the launcher is destroyed: once after a
    // cancel, once with the question still unanswered.
    auto launcher = std::make_unique<UpdateLauncher>(ui, settings, cfg, key.publicKey, &parent);
    launcher->start();
    // The question is out while this thread goes on.
    ASSERT_TRUE(waitFor([&] { return silent.requests().size() == 1; }, 20000));
    EXPECT_EQ(launcher->window(), nullptr);
    launcher->cancel();
    // No wait comes before this check: cancel() has ended the question by the time it returns.
    EXPECT_EQ(launcher->checkFailure(), "cancelled");
    EXPECT_EQ(launcher->window(), nullptr);
    // Going away after that, or with a question out, waits for nothing more.
    launcher.reset();
    auto again = std::make_unique<UpdateLauncher>(ui, settings, cfg, key.publicKey, &parent);
    again->start();
    ASSERT_TRUE(waitFor([&] { return silent.requests().size() == 2; }, 20000));
    again.reset();
    EXPECT_TRUE(ui.messages.empty());
    // Nothing was written: the settings ("自动更新" stays), the folders.
    EXPECT_EQ(fileBytes(dir.file("tphcq.ini")), settingsBefore);
    EXPECT_EQ(pathsBelow(dir.path()), before);
}

TEST_F(UpdateWindowTest, ClosingTheWindowDuringTheDownloadStopsItAndDiscardsThePartialFile)
{
    // A package of 400 KB whose transfer stops half way and stays open.
    std::string big(400 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    writeZip(dir.file("a.zip"), {{"tphcq", "#!/bin/sh\n: new\n", 0100755}, {"noise.bin", big}});
    auto bytes = fileBytes(dir.file("a.zip"));
    // Cut or filled with zeros to exactly 409600 bytes, so the stall at 204800 is half way
    // whatever size the zip came to. It need not be a valid zip any more, since the transfer never
    // gets to the end.
    bytes.resize(400 * 1024, 0);
    server.set("/xiaz/a.zip", bytes);
    server.set("/xiaz/a.zip.sig", signBytes(bytes, key.privateKey));
    server.stallAfter("/xiaz/a.zip", 200 * 1024);
    const std::vector<std::string> before = pathsBelow(program);
    const std::string partial = program + "/a.zip.tmp";

    UpdaterConfig cfg = config();
    cfg.limits.idleTimeoutMs = 600000;  // only the close can end the transfer
    UpdateWindow w({"2.0", {"a.zip"}, "", ""}, cfg, key.publicKey, ui, settings);
    QSignalSpy quit(&w, &UpdateWindow::quitRequested);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(button(&w, QStringLiteral("更新")), Qt::LeftButton);
    ASSERT_TRUE(w.downloading());
    // Half the package has arrived and sits in the partial file.
    ASSERT_TRUE(waitFor([&] {
        std::error_code ec;
        // On failure file_size returns the largest possible value, which would pass the
        // comparison, so `ec` has to be checked too. The limit lies well below the 200 KB sent,
        // which leaves room for bytes not yet written out.
        return fs::file_size(partial, ec) >= 100 * 1024 && !ec;
    }, 30000)) << "no partial download appeared";

    // The download is stopped and its partial file deleted inside close(), so the checks below
    // need no wait.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.downloading());
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(pathsBelow(program), before);
    EXPECT_EQ(readText(program + "/tphcq"), "#!/bin/sh\necho old\n");
    EXPECT_EQ(readText(program + "/settings.ini"), "mine\n");
    EXPECT_FALSE(fs::exists(dir.file("lsml")));
    // Nothing follows the close: no message, no install, no quit.
    QApplication::processEvents();
    // Queued events have just been delivered, so a late signal from the stopped download would
    // already be counted here.
    EXPECT_EQ(quit.count(), 0);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(button(&w, QStringLiteral("更新"))->isEnabled());
}

}  // namespace
