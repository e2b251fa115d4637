// The editor answers --help and --version on a machine without any display,
// where the window system cannot even be reached.
#include "platform/files.h"
#include "test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace tphcq;
using namespace tphcq::test;

namespace {

struct EditorRun {
    bool finished = false;
    bool crashed = false;
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the real editor with no display to reach: neither X nor Wayland, and
// Qt left to pick its usual platform.
EditorRun runEditorWithoutDisplay(const std::vector<std::string>& args, const std::string& workDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));

    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(workDir));
    // An editor that aborts for want of a display leaves no core file.
    p.setChildProcessModifier([] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    p.start(QStringLiteral(TPHCQ_EDITOR_PATH), list);
    p.closeWriteChannel();

    EditorRun run;
    // Polls against a deadline that only guards against a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (p.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < end) p.waitForFinished(100);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    run.finished = true;
    run.crashed = p.exitStatus() != QProcess::NormalExit;
    run.code = run.crashed ? -1 : p.exitCode();
    run.out = p.readAllStandardOutput().toStdString();
    run.err = p.readAllStandardError().toStdString();
    return run;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(EditorOptions, HelpAndVersionAnswerWithoutADisplay)
{
    TempDir dir;
    const std::string versionLine = "tphcq " + programVersion() + "\n";
    const std::function<void(const std::string&)> isVersion = [&](const std::string& out) {
        EXPECT_EQ(out, versionLine);
    };
    const std::function<void(const std::string&)> isUsage = [](const std::string& out) {
        EXPECT_TRUE(out.rfind("usage: tphcq", 0) == 0) << out;
        for (const char* option : {"--home DIR", "--help", "--version"}) EXPECT_TRUE(contains(out, option)) << out;
    };
    struct Case {
        std::vector<std::string> args;
        std::function<void(const std::string&)> checkOut;
    };
    const std::vector<Case> cases = {
        {{"--version"}, isVersion},
        {{"--help"}, isUsage},
        // The folder after --home is a folder, whatever it looks like.
        {{"--home", dir.path(), "--version"}, isVersion},
        {{"--home", "--version", "--help"}, isUsage},
        // The first of the two wins.
        {{"--help", "--version"}, isUsage},
        {{"--version", "--help"}, isVersion},
        {{"some-file.gif", "--version"}, isVersion},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE("tphcq " + shown);
        const EditorRun run = runEditorWithoutDisplay(c.args, dir.path());
        ASSERT_TRUE(run.finished);
        EXPECT_FALSE(run.crashed) << run.err;
        EXPECT_EQ(run.code, 0) << run.err;
        c.checkOut(run.out);
    }
    // The version is the one compiled in, not a copy of it in the test.
    EXPECT_FALSE(programVersion().empty());
}

// Without either option the editor needs a window system and fails to start
// here, which is what makes the answers above worth checking.
TEST(EditorOptions, WithoutThemTheEditorNeedsADisplay)
{
    TempDir dir;
    const EditorRun run = runEditorWithoutDisplay({"--home", dir.path()}, dir.path());
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.crashed || run.code != 0);
    EXPECT_EQ(run.out, "");
}

}  // namespace
