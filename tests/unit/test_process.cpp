/*
 * Runs real system programs through runProcess and checks the outcome it reports: exit code, death
 * by signal, captured output, cancelling and time-out. The scripts are small shell commands whose
 * effects can be seen from outside, such as a file created or a process id written down. The
 * findProgram tests build temporary folders of tiny scripts and point PATH at them for the length
 * of one test. PATH belongs to the whole process, so these tests must not run beside others in the
 * same process.
 */
#include "platform/process.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

using namespace tphcq;
using tphcq::test::TempDir;
using tphcq::test::eventually;
using tphcq::test::processGone;
using tphcq::test::writeText;

namespace {

// Returns the first line without its line break. A missing file and an empty one both give an
// empty string, which the cancelling test relies on while it waits for a process id.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// With false the file has the same contents but no execute permission, so a search that only asked
// whether it exists would wrongly accept it.
void makeExecutable(const std::string& path, bool executable)
{
    writeText(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// Sets PATH for one test and puts the old value back.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value)
    {
        // The value is copied because the pointer from getenv may no longer be valid after setenv.
        if (const char* old = std::getenv("PATH")) old_ = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath()
    {
        // A variable that was not set is removed again, as an empty PATH is not the same as none.
        if (old_)
            ::setenv("PATH", old_->c_str(), 1);
        else
            ::unsetenv("PATH");
    }

private:
    std::optional<std::string> old_;
};

}  // namespace

TEST(RunProcess, ReportsHowTheProgramEnded)
{
    struct Case {
        std::string program;
        std::string script;
        // -1 when a signal ended the program, as there is no exit code then.
        int exitCode;
        bool crashed;
        bool succeeded;
    };
    const Case cases[] = {
        {"sh", "exit 0", 0, false, true},
        {"/bin/sh", "exit 0", 0, false, true},
        {"sh", "exit 3", 3, false, false},
        {"sh", "exit 255", 255, false, false},
        {"sh", "kill -TERM $$", -1, true, false},
        {"sh", "kill -KILL $$", -1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " -c " + c.script);
        const auto outcome = runProcess(c.program, {"-c", c.script});
        EXPECT_TRUE(outcome.started);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.crashed, c.crashed);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_FALSE(outcome.timedOut);
        EXPECT_EQ(outcome.succeeded(), c.succeeded);
    }
}

TEST(RunProcess, AProgramThatCannotRunIsNotStarted)
{
    TempDir dir;
    makeExecutable(dir.file("not-executable"), false);
    std::filesystem::create_directory(dir.file("a-folder"));
    const std::string programs[] = {
        "tphcq-no-such-program-here",
        dir.file("missing"),
        dir.file("not-executable"),
        dir.file("a-folder"),
        "",
    };
    // The names fail for different reasons: not on PATH, no such file, no execute permission, a
    // folder, and an empty name.
    for (const auto& program : programs) {
        SCOPED_TRACE(program);
        const auto outcome = runProcess(program, {"x"});
        EXPECT_FALSE(outcome.started);
        EXPECT_FALSE(outcome.succeeded());
    }
}

TEST(RunProcess, ArgumentsReachTheProgramVerbatim)
{
    TempDir dir;
    // Three of these would create a file in the temporary folder if a shell interpreted them, so
    // the folder being empty at the end proves that none did.
    const std::vector<std::string> arguments = {
        "two  spaced words",
        "",
        "it's",
        "\"double\"",
        "$(touch " + dir.file("made-by-dollar") + ")",
        "`touch " + dir.file("made-by-backquote") + "`",
        "; touch " + dir.file("made-by-semicolon"),
        "$HOME * ?",
        "line\nbreak",
        "图片 名.png",
    };
    // printf repeats its format until the arguments are used up, so a and b print as [a][b]. The
    // brackets make empty arguments and spaces at the ends visible.
    std::vector<std::string> argv = {"[%s]"};
    std::string expected;
    for (const auto& a : arguments) {
        argv.push_back(a);
        expected += "[" + a + "]";
    }
    const auto outcome = runProcess("printf", argv);
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.output, expected);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(RunProcess, OutputAndErrorArriveInOneStreamInOrder)
{
    const auto outcome = runProcess("sh", {"-c", "echo out; echo err >&2; echo out again"});
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.output, "out\nerr\nout again\n");
}

TEST(RunProcess, LargeOutputOnBothStreamsIsReadWhileTheProgramRuns)
{
    // This is far more than a pipe holds, so the program would block forever if its output were
    // read only after it ended. The total is 5000000 + 1000000 + 4 bytes for the last line.
    const auto outcome = runProcess(
        "sh", {"-c", "head -c 5000000 /dev/zero | tr '\\0' a; head -c 1000000 /dev/zero | tr '\\0' b >&2; echo end"});
    EXPECT_TRUE(outcome.succeeded());
    ASSERT_EQ(outcome.output.size(), 6000004u);
    EXPECT_EQ(outcome.output, std::string(5000000, 'a') + std::string(1000000, 'b') + "end\n");
}

TEST(RunProcess, StandardInputIsEmpty)
{
    // cat ends only when its input does, so an input left open would make this call hang.
    const auto outcome = runProcess("cat", {});
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.output, "");
}

TEST(RunProcess, KeepGoingIsAskedOnTheCallingThreadWhileTheProgramRuns)
{
    int calls = 0;
    bool otherThread = false;
    const auto caller = std::this_thread::get_id();
    // The 0 in the place of the time limit does not stop the program at once: it sleeps for 0.3
    // seconds and still succeeds.
    const auto outcome = runProcess("sh", {"-c", "sleep 0.3; echo done"}, 0, [&] {
        ++calls;
        // Once true it stays true, so a single call from another thread is enough to fail the
        // test.
        otherThread = otherThread || std::this_thread::get_id() != caller;
        return true;
    });
    EXPECT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.output, "done\n");
    EXPECT_GT(calls, 0);
    EXPECT_FALSE(otherThread);
}

TEST(RunProcess, KeepGoingSayingStopKillsTheProgramAndWhatItStarted)
{
    struct Case {
        const char* name;
        const char* script;
    };
    // The argument after the script becomes $0, here the file for the process id, and $! is the id
    // of the background sleep.
    const Case cases[] = {
        {"plain", "sleep 30 & echo $! > \"$0\"; wait"},
        // needs the SIGKILL that follows the grace
        {"ignoring SIGTERM", "trap '' TERM; sleep 30 & echo $! > \"$0\"; wait"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string pidFile = dir.file("child.pid");
        // Stop once the background child has been started and named.
        const auto outcome = runProcess("sh", {"-c", c.script, pidFile}, 0,
                                        [&] { return readText(pidFile).empty(); });
        EXPECT_TRUE(outcome.started);
        EXPECT_TRUE(outcome.cancelled);
        EXPECT_FALSE(outcome.timedOut);
        // The program was ended on request, so it counts as cancelled and not as crashed, even
        // though a signal killed it.
        EXPECT_FALSE(outcome.crashed);
        EXPECT_FALSE(outcome.succeeded());
        const int child = std::stoi(readText(pidFile));
        // The child may take a moment to disappear after the kill, so the check is repeated
        // instead of made once.
        EXPECT_TRUE(eventually([&] { return processGone(child); }));
    }
}

TEST(RunProcess, TimeoutKillsTheProgramAndKeepsWhatItPrinted)
{
    // A loaded machine may not even start the shell within a short limit:
    // the limit grows until the first line was printed in time. Every run
    // ends by the time-out, with no more than that line.
    ProcessOutcome outcome;
    for (const int limitMs : {1500, 6000, 30000}) {
        outcome = runProcess("sh", {"-c", "echo before; sleep 3600; echo after"}, limitMs);
        SCOPED_TRACE(limitMs);
        EXPECT_TRUE(outcome.started);
        EXPECT_TRUE(outcome.timedOut);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_FALSE(outcome.crashed);
        EXPECT_FALSE(outcome.succeeded());
        EXPECT_TRUE(outcome.output.empty() || outcome.output == "before\n") << outcome.output;
        // The first run that printed its line is enough. If none did, outcome still holds the
        // last, empty output and the check after the loop fails.
        if (!outcome.output.empty()) break;
    }
    EXPECT_EQ(outcome.output, "before\n");
}

TEST(FindProgram, PrefersAnExecutableInTheFolder)
{
    TempDir dir;
    makeExecutable(dir.file("tool"), true);
    EXPECT_EQ(findProgram("tool", dir.path()), dir.file("tool"));
    // A slash at the end of the folder must not be doubled in the result.
    EXPECT_EQ(findProgram("tool", dir.path() + "/"), dir.file("tool"));
    EXPECT_EQ(findProgram("missing-tool", dir.path()), "");
}

TEST(FindProgram, FallsBackToTheFirstExecutableOnPath)
{
    TempDir first, second, folder;
    makeExecutable(first.file("tool"), false);  // not executable: skipped
    makeExecutable(second.file("tool"), true);
    std::filesystem::create_directory(first.file("dir-tool"));  // a folder: skipped
    makeExecutable(second.file("dir-tool"), true);
    makeExecutable(first.file("both"), true);
    makeExecutable(second.file("both"), true);
    makeExecutable(folder.file("tool"), false);  // in the folder but not executable

    // The doubled colon puts an empty entry between the two folders, which the search has to get
    // past to reach the second.
    ScopedPath path(first.path() + "::" + second.path());
    EXPECT_EQ(findProgram("tool"), second.file("tool"));
    EXPECT_EQ(findProgram("tool", folder.path()), second.file("tool"));
    EXPECT_EQ(findProgram("dir-tool"), second.file("dir-tool"));
    // Both folders hold a usable file of this name, so the order in PATH decides.
    EXPECT_EQ(findProgram("both"), first.file("both"));
    EXPECT_EQ(findProgram("tphcq-no-such-program-here"), "");
    EXPECT_EQ(findProgram(""), "");
}

TEST(FindProgram, FindsTheSystemShellOnTheUsualPath)
{
    const std::string sh = findProgram("sh");
    ASSERT_FALSE(sh.empty());
    // Only the name is compared, because the folder that holds sh differs between systems.
    EXPECT_EQ(std::filesystem::path(sh).filename(), "sh");
    EXPECT_EQ(runProcess(sh, {"-c", "echo ok"}).output, "ok\n");
}
