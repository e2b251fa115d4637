/*
 * Runs a real shell through ShellRunner and checks the text it hands back, the exit statuses, how
 * long waits end and which processes are left afterwards; the last two tests cover shellQuote.
 * Handlers made by DoneLog and Chunks are called on the runner's reader thread and store what they
 * get under a mutex, while the test thread polls those logs with eventually or blocks in run. A
 * runner has to be started before it takes commands. A check made without eventually claims that
 * the state is already settled at that point, so adding or removing a wait changes what is tested.
 */
#include "platform/shell.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tphcq;
using tphcq::test::TempDir;
using tphcq::test::eventually;
using tphcq::test::processGone;

namespace {

// The statuses a runner's commands ended with, as the reader thread reports
// them.
class DoneLog {
public:
    // The lambda keeps a pointer to this log, not a copy, so the log has to exist for as long as
    // the runner may still call it.
    ShellRunner::DoneHandler handler()
    {
        return [this](int status) {
            std::lock_guard lock(mutex_);
            statuses_.push_back(status);
        };
    }
    // Gives nullopt while nothing has been reported, so comparing it with a plain int fails the
    // expectation instead of reading an empty vector.
    std::optional<int> first() const
    {
        std::lock_guard lock(mutex_);
        if (statuses_.empty()) return std::nullopt;
        return statuses_.front();
    }
    std::size_t count() const
    {
        std::lock_guard lock(mutex_);
        return statuses_.size();
    }
    // Returns a copy made under the lock, which the caller can compare while the reader thread
    // goes on appending.
    std::vector<int> all() const
    {
        std::lock_guard lock(mutex_);
        return statuses_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> statuses_;
};

// What an output handler has been given.
class Chunks {
public:
    // alsoDo runs before the mutex is taken. A callback that blocks therefore holds up the reader
    // thread but leaves all(), list() and threads() usable from the test thread.
    ShellRunner::OutputHandler handler(std::function<void()> alsoDo = {})
    {
        return [this, alsoDo](const std::string& chunk) {
            if (alsoDo) alsoDo();
            std::lock_guard lock(mutex_);
            all_ += chunk;
            // The joined text answers what arrived wherever it was cut; the list keeps the cuts
            // themselves. Both change under one lock, so they agree whenever they are read.
            list_.push_back(chunk);
            threads_.push_back(std::this_thread::get_id());
        };
    }
    std::string all() const
    {
        std::lock_guard lock(mutex_);
        return all_;
    }
    std::vector<std::string> list() const
    {
        std::lock_guard lock(mutex_);
        return list_;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::string all_;
    std::vector<std::string> list_;
    std::vector<std::thread::id> threads_;
};

// Twenty seconds, for runs that are expected to end long before; reaching it means the command
// hung.
constexpr int kLongWaitMs = 20000;

int firstNumberAfter(const std::string& text, const std::string& label)
{
    // Gives -1 when the label is absent. stoi stops at the first character that is not a digit, so
    // "child:4711\nstarted" gives 4711, but it throws if no number follows the label.
    const auto at = text.find(label);
    if (at == std::string::npos) return -1;
    return std::stoi(text.substr(at + label.size()));
}

}  // namespace

TEST(ShellRunner, RunReturnsTheCommandsOutputAndErrorWithoutMarkers)
{
    ShellRunner runner;
    ASSERT_TRUE(runner.start());
    EXPECT_GT(runner.childProcessId(), 0);
    // The first two lines go to standard output and the third to standard error; the expected text
    // holds both streams in the order they were written.
    EXPECT_EQ(runner.run("printf 'one\\ntwo\\n'; echo three >&2", kLongWaitMs, true), "one\ntwo\nthree\n");
    EXPECT_EQ(runner.getOutput(), "one\ntwo\nthree\n");
    EXPECT_EQ(runner.run("printf 'no newline'", kLongWaitMs, true), "no newline");
    // The lines of the first run are expected to be gone from the collected text: a run starts
    // with an empty collection, and clearOutput returns what is there and empties it.
    EXPECT_EQ(runner.clearOutput(), "no newline");
    EXPECT_EQ(runner.getOutput(), "");
}

TEST(ShellRunner, SendCommandReportsTheExitStatusAndTheShellSurvivesBadLines)
{
    struct Case {
        const char* line;
        int status;
    };
    // The statuses follow the shell's conventions: 127 for a command not found, 2 for a syntax
    // error, and 128 plus the signal number for a death by signal, so SIGTERM (15) gives 143. All
    // lines go to one runner, so a line that damaged the long-lived shell would also fail the
    // cases after it.
    const Case cases[] = {
        {"true", 0},
        {"false", 1},
        {"exit 7", 7},
        {"kill -TERM $$", 128 + SIGTERM},
        {"echo 'an unclosed quote", 2},
        {"exit", 0},  // ends only the command's own shell
        {"tphcq-no-such-command-here", 127},
    };
    ShellRunner runner;
    ASSERT_TRUE(runner.start());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A new log for each line, so first() cannot return an earlier line's status. The wait
        // below sees the report arrive before the log goes out of scope.
        DoneLog done;
        ASSERT_TRUE(runner.sendCommand(c.line, done.handler()));
        ASSERT_TRUE(eventually([&] { return done.count() > 0; }));
        EXPECT_EQ(done.first(), c.status);
        EXPECT_EQ(runner.run("echo still here", kLongWaitMs, true), "still here\n");
    }
}

TEST(ShellRunner, EachCommandRunsInAShellOfItsOwn)
{
    TempDir dir;
    ShellRunner runner;
    ASSERT_TRUE(runner.start());
    runner.run("cd " + shellQuote(dir.path()) + "; X=set", kLongWaitMs, true);
    EXPECT_NE(runner.run("pwd", kLongWaitMs, true), dir.path() + "\n");
    // The brackets make an empty value visible: an unset X expands to nothing and leaves "[]", a
    // surviving one would give "[set]".
    EXPECT_EQ(runner.run("echo \"[$X]\"", kLongWaitMs, true), "[]\n");
    // send talks to the long-lived shell itself
    ASSERT_TRUE(runner.send("cd " + shellQuote(dir.path())));
    // A command's own shell inherits its directory from the long-lived shell, so a cd given
    // through send shows up in later runs, while the cd inside run above did not.
    EXPECT_EQ(runner.run("pwd", kLongWaitMs, true), dir.path() + "\n");
}

TEST(ShellRunner, OutputHandlerGetsEveryChunkOnTheReaderThread)
{
    ShellRunner runner;
    Chunks chunks;
    // The handler calls back into the runner, as a window reading the
    // collected output would.
    ASSERT_TRUE(runner.start(chunks.handler([&] { runner.getOutput(); })));
    DoneLog done;
    ASSERT_TRUE(runner.sendCommand("i=0; while [ $i -lt 3000 ]; do echo line$i; i=$((i+1)); done", done.handler()));
    ASSERT_TRUE(eventually([&] { return done.count() > 0; }));
    EXPECT_EQ(done.first(), 0);

    // line0 to line2999 come to 25,890 bytes, printed one line at a time, so the handler may get
    // them in many pieces.
    std::string expected;
    for (int i = 0; i < 3000; ++i) expected += "line" + std::to_string(i) + "\n";
    // There is no wait here: the status must be reported after the last chunk has been handed
    // over. The check after the later run does wait, because run may return before the handler has
    // its text.
    EXPECT_EQ(chunks.all(), expected);
    for (auto id : chunks.threads()) EXPECT_NE(id, std::this_thread::get_id());
    // With a handler, output is collected only while run waits.
    EXPECT_EQ(runner.getOutput(), "");
    EXPECT_EQ(runner.run("echo collected", kLongWaitMs, true), "collected\n");
    EXPECT_TRUE(eventually([&] { return chunks.all() == expected + "collected\n"; }));
}

// While the handler holds the reader, many short commands queue their text
// (no newline of its own, so every end marker is glued to it) and markers
// in the pipe; full reads then cut through markers at many places.
TEST(ShellRunner, MarkersAreFoundWhereverReadsCutTheStream)
{
    TempDir dir;
    const std::string gate = dir.file("all-sent");
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    auto letGo = [&] {
        std::lock_guard lock(mutex);
        release = true;
        released.notify_all();
    };
    Chunks chunks;
    ShellRunner runner;
    ASSERT_TRUE(runner.start(chunks.handler([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    })));
    // A failed ASSERT leaves the test early. The guard is declared after the runner and so is
    // destroyed before it, which frees a reader thread waiting in the handler before the runner's
    // destructor starts. On the normal path letGo simply runs twice.
    struct LetGoAtExit {
        std::function<void()> f;
        ~LetGoAtExit() { f(); }
    } letGoAtExit{letGo};

    DoneLog done;
    std::string expected;
    constexpr int kCommands = 200;
    for (int i = 0; i < kCommands; ++i) {
        // Lengths go from 1 to 40 and letters cycle through the alphabet: i = 0 gives one 'a', i =
        // 6 gives three 'g', i = 26 gives 23 'a'. The changing lengths keep shifting where the
        // markers fall in the stream.
        const std::string text(static_cast<std::size_t>(1 + (i * 7) % 40), static_cast<char>('a' + i % 26));
        ASSERT_TRUE(runner.sendCommand("printf %s " + shellQuote(text), done.handler()));
        expected += text;
    }
    // Commands run in the order they were sent, so once this file exists the 200 before it have
    // put their text into the pipe.
    ASSERT_TRUE(runner.sendCommand("touch " + shellQuote(gate), done.handler()));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(gate); }));
    // This has to come before the wait for statuses, since the thread that reports them is still
    // held in the output handler.
    letGo();

    ASSERT_TRUE(eventually([&] { return done.count() == kCommands + 1; }));
    EXPECT_EQ(done.all(), std::vector<int>(kCommands + 1, 0));
    EXPECT_EQ(chunks.all(), expected);
}

TEST(ShellRunner, HandlerNeverGetsHalfACharacter)
{
    ShellRunner runner;
    Chunks chunks;
    ASSERT_TRUE(runner.start(chunks.handler()));
    // The character takes three bytes in UTF-8, so fifty make 150 bytes and the whole output
    // 15,000.
    std::string fifty;
    for (int i = 0; i < 50; ++i) fifty += "画";
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += fifty;
    DoneLog done;
    ASSERT_TRUE(runner.sendCommand("i=0; while [ $i -lt 100 ]; do printf %s " + shellQuote(fifty) + "; i=$((i+1)); done",
                                   done.handler()));
    ASSERT_TRUE(eventually([&] { return done.count() > 0; }));
    EXPECT_EQ(chunks.all(), expected);
    // With three bytes to a character, a chunk whose length is a multiple of three, following
    // others like it, starts and ends on a character boundary.
    for (const auto& chunk : chunks.list()) EXPECT_EQ(chunk.size() % 3, 0u) << chunk.size();
}

TEST(ShellRunner, InterruptStopsTheCommandAndWhatItStartedButNotTheShell)
{
    struct Case {
        const char* name;
        std::string line;
        bool waitUntilRunning;
        int status;
    };
    // SIGTERM gives 128 + 15 = 143. The last command ignores that signal, so its 137 (128 + 9)
    // shows that interrupt goes on to SIGKILL. The lines that wait print "started" after their
    // trap or background child is in place, so the interrupt cannot come before the setup.
    const Case cases[] = {
        // before the command has even reported its process id
        {"at once", "sleep 30", false, 128 + SIGTERM},
        {"while running", "echo started; sleep 30", true, 128 + SIGTERM},
        {"with a child in the background", "sleep 30 & echo child:$!; echo started; wait", true, 128 + SIGTERM},
        {"ignoring SIGTERM", "trap '' TERM; echo started; sleep 30", true, 128 + SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRunner runner;
        ASSERT_TRUE(runner.start());
        const int shell = runner.childProcessId();
        DoneLog done;
        ASSERT_TRUE(runner.sendCommand(c.line, done.handler()));
        if (c.waitUntilRunning) {
            ASSERT_TRUE(eventually([&] { return runner.getOutput().find("started") != std::string::npos; }));
        }
        // Only the background case prints this label; the others get -1 and skip the check on the
        // child process below.
        const int child = firstNumberAfter(runner.getOutput(), "child:");
        runner.interrupt();
        ASSERT_TRUE(eventually([&] { return done.count() > 0; }));
        EXPECT_EQ(done.first(), c.status);
        if (child > 0) {
            EXPECT_TRUE(eventually([&] { return processGone(child); }));
        }
        EXPECT_EQ(runner.childProcessId(), shell);
        EXPECT_EQ(runner.run("echo alive", kLongWaitMs, true), "alive\n");
    }
}

TEST(ShellRunner, RunGivesUpAtItsTimeoutWithThePartialOutput)
{
    TempDir dir;
    ShellRunner runner;
    ASSERT_TRUE(runner.start());
    // A loaded machine may not print even the first line within a short
    // limit: then the run gives up with nothing, the command is let finish,
    // and the limit grows. The command goes on after each give-up, and its
    // end is still recognised.
    std::string got;
    for (const int limitMs : {1500, 6000, 30000}) {
        SCOPED_TRACE(limitMs);
        // A gate file for each limit, so that the one left by an earlier round does not let the
        // new command finish at once.
        const std::string gate = dir.file("gate" + std::to_string(limitMs));
        const std::string line =
            "echo partial; while [ ! -e " + shellQuote(gate) + " ]; do sleep 0.02; done; echo after";
        got = runner.run(line, limitMs, true);
        EXPECT_TRUE(got.empty() || got == "partial\n") << got;
        EXPECT_TRUE(eventually([&] { return runner.getOutput() == "partial\n"; }));
        // Ends the command's loop. Its last line must still be added to the same collected text,
        // although run has long since returned.
        test::writeText(gate, "");
        EXPECT_TRUE(eventually([&] { return runner.getOutput() == "partial\nafter\n"; }));
        if (got == "partial\n") break;
        EXPECT_EQ(runner.run("echo synced", kLongWaitMs, true), "synced\n");
    }
    EXPECT_EQ(got, "partial\n");
    EXPECT_EQ(runner.run("echo next", kLongWaitMs, true), "next\n");
    // Without useTimeout the wait is the default one, not timeoutMs.
    EXPECT_EQ(runner.run("echo a; sleep 0.2; echo b", 1, false), "a\nb\n");
}

TEST(ShellRunner, AfterTheShellExitsNothingCanBeSent)
{
    ShellRunner runner;
    ASSERT_TRUE(runner.start());
    const int shell = runner.childProcessId();
    ASSERT_GT(shell, 0);
    ASSERT_TRUE(runner.send("exit 3"));
    ASSERT_TRUE(eventually([&] { return runner.childProcessId() == -1; }));
    // Checked without a wait: once the id reads -1 the process must already be gone.
    EXPECT_TRUE(processGone(shell));
    EXPECT_FALSE(runner.send("echo hello"));
    DoneLog done;
    EXPECT_FALSE(runner.sendCommand("echo hello", done.handler()));
    EXPECT_EQ(runner.run("echo hello", kLongWaitMs, true), "");
    // A command that was refused must not call its done handler either.
    EXPECT_EQ(done.count(), 0u);
}

TEST(ShellRunner, AShellThatDiesTakesItsCommandWithIt)
{
    ShellRunner runner;
    ASSERT_TRUE(runner.start());
    DoneLog done;
    // exec replaces the command's shell with sleep under the same process id, so the number
    // printed by $$ is that of the process to look for later.
    ASSERT_TRUE(runner.sendCommand("echo command:$$; exec sleep 30", done.handler()));
    ASSERT_TRUE(eventually([&] { return runner.getOutput().find("command:") != std::string::npos; }));
    const int command = firstNumberAfter(runner.getOutput(), "command:");
    ASSERT_GT(command, 0);
    ::kill(runner.childProcessId(), SIGKILL);
    ASSERT_TRUE(eventually([&] { return done.count() > 0; }));
    // The command had no exit status to report when its shell died, so the handler gets -1 instead
    // of being left uncalled.
    EXPECT_EQ(done.first(), -1);
    EXPECT_EQ(runner.childProcessId(), -1);
    EXPECT_TRUE(eventually([&] { return processGone(command); }));
}

TEST(ShellRunner, KillEndsTheShellAndItsCommandAndAllowsANewStart)
{
    ShellRunner runner;
    ASSERT_TRUE(runner.start());
    const int shell = runner.childProcessId();
    ASSERT_FALSE(runner.start());  // already running
    DoneLog done;
    ASSERT_TRUE(runner.sendCommand("echo command:$$; exec sleep 30", done.handler()));
    ASSERT_TRUE(eventually([&] { return runner.getOutput().find("command:") != std::string::npos; }));
    const int command = firstNumberAfter(runner.getOutput(), "command:");
    ASSERT_GT(command, 0);

    runner.kill();
    EXPECT_EQ(runner.childProcessId(), -1);
    // kill must have seen the shell end before it returns, so this needs no wait; the command's
    // process may take a moment longer.
    EXPECT_TRUE(processGone(shell));
    EXPECT_TRUE(eventually([&] { return processGone(command); }));
    EXPECT_FALSE(runner.send("echo hello"));
    // Unlike a shell that dies by itself, a deliberate kill drops the pending done handler without
    // calling it.
    EXPECT_EQ(done.count(), 0u);

    ASSERT_TRUE(runner.start());
    EXPECT_EQ(runner.run("echo again", kLongWaitMs, true), "again\n");
}

TEST(ShellRunner, KillFromInsideTheOutputHandlerReturns)
{
    ShellRunner runner;
    std::atomic<bool> killed = false;
    ASSERT_TRUE(runner.start([&](const std::string& chunk) {
        // The handler runs on the reader thread, so kill cannot wait for that thread to end
        // without hanging. The flag is set after kill, which makes a true value proof that the
        // call returned.
        if (chunk.find("stop") != std::string::npos && !killed) {
            runner.kill();
            killed = true;
        }
    }));
    ASSERT_TRUE(runner.sendCommand("echo stop; exec sleep 30", {}));
    ASSERT_TRUE(eventually([&] { return killed.load(); }));
    EXPECT_EQ(runner.childProcessId(), -1);
    ASSERT_TRUE(runner.start());
    EXPECT_EQ(runner.run("echo again", kLongWaitMs, true), "again\n");
}

TEST(ShellRunner, DestructorEndsTheShellAndItsCommand)
{
    int shell = -1;
    int command = -1;
    {
        ShellRunner runner;
        ASSERT_TRUE(runner.start());
        shell = runner.childProcessId();
        ASSERT_TRUE(runner.sendCommand("echo command:$$; exec sleep 30", {}));
        ASSERT_TRUE(eventually([&] { return runner.getOutput().find("command:") != std::string::npos; }));
        command = firstNumberAfter(runner.getOutput(), "command:");
    }
    // The destructor must not return before the shell is gone; the ids are kept outside the block
    // so they can be checked after it.
    EXPECT_TRUE(processGone(shell));
    EXPECT_TRUE(eventually([&] { return processGone(command); }));
}

TEST(ShellQuote, WritesEachQuoteAsCloseEscapedOpen)
{
    EXPECT_EQ(shellQuote("it's"), "'it'\\''s'");
    // Without the pair of quotes an empty argument would vanish from the command line.
    EXPECT_EQ(shellQuote(""), "''");
}

TEST(ShellQuote, EveryArgumentReachesTheCommandAsOneUnchangedWord)
{
    const std::string arguments[] = {
        "plain",
        "two  spaced words",
        "",
        "it's",
        "'",
        "''",
        "\\'",
        "\"double\"",
        "$(touch made-by-dollar)",
        "`touch made-by-backquote`",
        "'; touch made-by-breakout; '",
        "$HOME ${PATH} $((1+1)) $1 $@",
        "first line\nsecond line\n",
        "tab\there",
        "a\\nb",
        "* ? [a-z]",
        "-n",
        "!x && y || z; w > made-by-redirect | v",
        "图片 名.png",
    };
    TempDir dir;
    ShellRunner runner;
    ASSERT_TRUE(runner.start());
    for (const auto& argument : arguments) {
        SCOPED_TRACE(argument);
        // printf repeats its format for each argument, so a text split in two would come out as
        // "[two][words]". The cd makes a stray touch or redirection leave its file in the
        // temporary folder, where the emptiness check at the end finds it.
        const std::string line = "cd " + shellQuote(dir.path()) + " && printf '[%s]' " + shellQuote(argument);
        EXPECT_EQ(runner.run(line, kLongWaitMs, true), "[" + argument + "]");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
