// The editor answers --help and --version on a machine without any display,
// where the window system cannot even be reached.
#include "platform/files.h"
#include "test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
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
// Qt left to pick its usual platform; `set` adds variables after that.
EditorRun runEditorWithoutDisplay(const std::vector<std::string>& args, const std::string& workDir,
                                  const std::vector<std::pair<std::string, std::string>>& set = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    for (const auto& [name, value] : set) env.insert(QString::fromStdString(name), QString::fromStdString(value));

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

// Without either option the editor needs a window system: without one it
// says so in one line, names the command-line tool and ends with its own
// code, instead of Qt's abort.
TEST(EditorOptions, WithoutThemTheEditorSaysItNeedsADisplay)
{
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases[] = {
        {},
        {{"DISPLAY", ":97"}},  // a display nobody serves
    };
    for (const auto& set : cases) {
        const EditorRun run = runEditorWithoutDisplay({"--home", dir.path()}, dir.path(), set);
        ASSERT_TRUE(run.finished);
        EXPECT_FALSE(run.crashed) << run.err;
        EXPECT_EQ(run.code, 3) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(contains(run.err, "X 显示")) << run.err;
        EXPECT_TRUE(contains(run.err, "tphcq-cli")) << run.err;
    }
}

TEST(EditorOptions, UnknownArgumentsAreRefusedWithTheUsage)
{
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bogus"}, {"--home", dir.path(), "-x"}, {"a.hccg", "b.hccg"}}) {
        const EditorRun run = runEditorWithoutDisplay(args, dir.path(), {{"QT_QPA_PLATFORM", "offscreen"}});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_TRUE(contains(run.err, "unknown argument")) << run.err;
        EXPECT_TRUE(contains(run.err, "usage: tphcq")) << run.err;
    }
}

}  // namespace
