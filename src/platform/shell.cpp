#include "platform/shell.h"

#include "platform/posix_fds.h"
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>


namespace tphcq {

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kChunkSize = 4096;
constexpr auto kInterruptGrace = std::chrono::milliseconds(2000);
constexpr int kDefaultRunWaitMs = 5000;
// Where the kernel offers no pidfd, the reader looks whether the shell is
// still there this often.
constexpr int kShellCheckMs = 100;

std::string randomHex()
{
    std::random_device device;
    std::string hex;
    char part[9];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(device()));
        hex += part;
    }
    return hex;
}

// How many bytes at the end of the text begin a UTF-8 character whose last
// bytes have not arrived yet.
std::size_t incompleteUtf8Tail(std::string_view text)
{
    const std::size_t n = text.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(text[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        std::size_t length = 0;
        if ((c & 0xE0) == 0xC0)
            length = 2;
        else if ((c & 0xF0) == 0xE0)
            length = 3;
        else if ((c & 0xF8) == 0xF0)
            length = 4;
        return length > back ? back : 0;
    }
    return 0;
}

struct Command {
    ShellRunner::DoneHandler onDone;
    pid_t group = -1;  // known once the command's own shell has reported it
    bool stopRequested = false;
    std::optional<Clock::time_point> killAt;
};

}  // namespace

struct ShellRunner::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    // Held for a whole write, so two threads' commands never interleave on
    // the shell's input; guards `input`.
    std::mutex writeMutex;

    pid_t shell = -1;   // -1 once reaped
    int input = -1;     // the shell's standard input
    int outputFd = -1;  // the shell's standard output and error; reader's
    int pidFd = -1;     // reader's
    int wakeRead = -1;  // reader's
    int wakeWrite = -1;
    std::thread reader;
    std::thread::id readerId;
    bool readerRunning = false;
    bool stopping = false;

    OutputHandler onOutput;  // set before the reader starts, then only read
    std::string output;
    int collecting = 0;  // run() calls waiting

    // Every marker starts with this; the random part is known to this runner
    // only, so no program's output can pass for a marker.
    std::string markerPrefix;
    std::string setsidPath;  // empty when there is no setsid program
    std::uint64_t nextCommand = 1;
    std::map<std::uint64_t, Command> commands;  // sent and not ended

    std::string pending;  // reader's: bytes not yet handed on

    ~State()
    {
        closeFd(input);
        closeFd(outputFd);
        closeFd(pidFd);
        closeFd(wakeRead);
        closeFd(wakeWrite);
    }
};

namespace {

using State = ShellRunner::State;

void wake(State& s)
{
    std::lock_guard lock(s.mutex);
    if (s.wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] auto ignored = ::write(s.wakeWrite, &byte, 1);  // a full pipe wakes as well
    }
}

// Sends the signal to the command's whole group, or only to its shell where
// there was no setsid to give it a group of its own.
void signalCommand(const State& s, const Command& c, int signal)
{
    if (c.group <= 0) return;
    ::kill(s.setsidPath.empty() ? c.group : -c.group, signal);
}

void requestStop(const State& s, Command& c)
{
    if (c.group <= 0 || c.killAt) return;
    signalCommand(s, c, SIGTERM);
    c.killAt = Clock::now() + kInterruptGrace;
}

// Writes all of the text; false when the shell's input is closed. A shell
// that has gone away would answer the write with SIGPIPE, which would end
// the editor: the signal is held back for this thread and swallowed.
bool writeAll(State& s, std::string_view text)
{
    std::lock_guard lock(s.writeMutex);
    if (s.input < 0) return false;

    sigset_t pipeSignal, previous, pendingBefore;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigpending(&pendingBefore);
    const bool alreadyPending = sigismember(&pendingBefore, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);

    bool ok = true;
    while (!text.empty()) {
        const ssize_t written = ::write(s.input, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            ok = false;
            if (errno == EPIPE && !alreadyPending) {
                const timespec noWait{0, 0};
                while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
                }
            }
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

// Registers the command and sends it wrapped in its markers; the command's
// number, or nothing when the shell is gone.
std::optional<std::uint64_t> submit(State& s, const std::string& line, ShellRunner::DoneHandler onDone)
{
    std::uint64_t number;
    std::string text;
    {
        std::lock_guard lock(s.mutex);
        if (s.shell < 0 || s.stopping) return std::nullopt;
        number = s.nextCommand++;
        s.commands[number].onDone = std::move(onDone);
        const std::string tag = s.markerPrefix + std::to_string(number) + ":";
        // The command's own shell reports its process id (after setsid, so
        // it leads its group) and then becomes the command; the long-lived
        // shell waits for it and reports how it ended. The line reaches the
        // inner shell as one quoted argument, never as text of the outer one.
        const std::string inner = "echo \"" + tag + "pid:$$\"; exec /bin/sh -c \"$1\"";
        if (!s.setsidPath.empty()) text = shellQuote(s.setsidPath) + " -w ";
        text += "/bin/sh -c " + shellQuote(inner) + " sh " + shellQuote(line) + " </dev/null &\n";
        text += "wait $!\n";
        text += "echo \"" + tag + "end:$?\"\n";
    }
    if (writeAll(s, text)) return number;
    std::lock_guard lock(s.mutex);
    s.commands.erase(number);
    s.changed.notify_all();
    return std::nullopt;
}

// One piece of the cleaned stream: text, or what a marker line said.
struct Piece {
    enum Kind { Text, Pid, End } kind = Text;
    std::string text;
    std::uint64_t command = 0;
    long long value = 0;
};

// Takes the marker lines out of the bytes read so far. A marker may arrive
// split over reads or glued to text that has no newline of its own, so the
// tail that could still grow into a marker stays in `pending`.
std::vector<Piece> splitMarkers(State& s, bool atEnd)
{
    std::vector<Piece> pieces;
    auto addText = [&](std::string text) {
        if (text.empty()) return;
        if (!pieces.empty() && pieces.back().kind == Piece::Text)
            pieces.back().text += text;
        else
            pieces.push_back({Piece::Text, std::move(text)});
    };
    const std::string& prefix = s.markerPrefix;
    std::string& pending = s.pending;
    for (;;) {
        const auto at = pending.find(prefix);
        if (at == std::string::npos) {
            std::size_t keep = 0;
            if (!atEnd) {
                for (std::size_t k = std::min(pending.size(), prefix.size() - 1); k > 0; --k) {
                    if (pending.compare(pending.size() - k, k, prefix, 0, k) == 0) {
                        keep = k;
                        break;
                    }
                }
                if (keep == 0) keep = incompleteUtf8Tail(pending);
            }
            addText(pending.substr(0, pending.size() - keep));
            pending.erase(0, pending.size() - keep);
            return pieces;
        }
        const auto newline = pending.find('\n', at);
        if (newline == std::string::npos) {
            addText(pending.substr(0, at));
            pending.erase(0, at);
            if (atEnd) {
                addText(std::move(pending));
                pending.clear();
            }
            return pieces;
        }
        addText(pending.substr(0, at));
        // "<number>:pid:<id>" or "<number>:end:<status>"
        const std::string body = pending.substr(at + prefix.size(), newline - at - prefix.size());
        pending.erase(0, newline + 1);
        unsigned long long number = 0;
        char kind[4] = {};
        long long value = 0;
        if (std::sscanf(body.c_str(), "%llu:%3[a-z]:%lld", &number, kind, &value) == 3) {
            const std::string_view k(kind);
            if (k == "pid" || k == "end")
                pieces.push_back({k == "pid" ? Piece::Pid : Piece::End, {}, number, value});
        }
    }
}

// Hands the cleaned stream on in order: text to the collected output and the
// output handler, markers to their commands. Handlers run without the lock,
// so they may call back into the runner.
void deliver(State& s, std::string_view bytes, bool atEnd)
{
    s.pending.append(bytes);
    for (auto& piece : splitMarkers(s, atEnd)) {
        if (piece.kind == Piece::Text) {
            {
                std::lock_guard lock(s.mutex);
                if (s.stopping) return;
                if (s.collecting > 0 || !s.onOutput) s.output += piece.text;
            }
            if (s.onOutput) s.onOutput(piece.text);
            continue;
        }
        ShellRunner::DoneHandler done;
        {
            std::lock_guard lock(s.mutex);
            if (s.stopping) return;
            auto found = s.commands.find(piece.command);
            if (found == s.commands.end()) continue;
            Command& command = found->second;
            if (piece.kind == Piece::Pid) {
                command.group = static_cast<pid_t>(piece.value);
                if (command.stopRequested) requestStop(s, command);
                continue;
            }
            done = std::move(command.onDone);
            s.commands.erase(found);
            s.changed.notify_all();
        }
        if (done) done(static_cast<int>(piece.value));
    }
}

// Reads what is in the pipe now, without waiting; false at end of file.
bool drainOutput(State& s)
{
    char buffer[kChunkSize];
    for (;;) {
        const ssize_t got = ::read(s.outputFd, buffer, sizeof buffer);
        if (got > 0) {
            deliver(s, std::string_view(buffer, static_cast<std::size_t>(got)), false);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return true;
        deliver(s, {}, true);
        return false;
    }
}

// The shell has gone by itself: what it left running goes too (no marker
// would ever report on it), and the commands still open end with -1.
void shellEnded(State& s)
{
    std::vector<ShellRunner::DoneHandler> unfinished;
    {
        std::lock_guard lock(s.mutex);
        // The unreaped shell keeps its group's number reserved, so the
        // signal cannot reach a stranger that got the number since.
        ::kill(-s.shell, SIGKILL);
        ::waitpid(s.shell, nullptr, 0);
        s.shell = -1;
        for (auto& [number, command] : s.commands) {
            signalCommand(s, command, SIGKILL);
            if (command.onDone) unfinished.push_back(std::move(command.onDone));
        }
        s.commands.clear();
        s.changed.notify_all();
    }
    {
        std::lock_guard lock(s.writeMutex);
        closeFd(s.input);
    }
    for (auto& done : unfinished) {
        {
            std::lock_guard lock(s.mutex);
            if (s.stopping) break;
        }
        done(-1);
    }
}

bool shellHasExited(const State& s)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(s.shell), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == s.shell;
}

void readLoop(std::shared_ptr<State> shared)
{
    State& s = *shared;
    bool outputOpen = true;
    bool shellAlive = true;  // only this thread ends the shell's life in `s.shell`
    for (;;) {
        int timeoutMs = -1;
        {
            std::lock_guard lock(s.mutex);
            if (s.stopping) break;
            const auto now = Clock::now();
            for (auto& [number, command] : s.commands) {
                if (!command.killAt) continue;
                if (*command.killAt <= now) {
                    signalCommand(s, command, SIGKILL);
                    command.killAt.reset();
                    continue;
                }
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*command.killAt - now).count();
                timeoutMs = timeoutMs < 0 ? static_cast<int>(left) : std::min(timeoutMs, static_cast<int>(left));
            }
        }
        if (shellAlive && s.pidFd < 0) timeoutMs = timeoutMs < 0 ? kShellCheckMs : std::min(timeoutMs, kShellCheckMs);
        if (!outputOpen && !shellAlive) break;

        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {s.wakeRead, POLLIN, 0};
        const nfds_t outputSlot = outputOpen ? count++ : 0;
        if (outputOpen) fds[outputSlot] = {s.outputFd, POLLIN, 0};
        const nfds_t pidSlot = (shellAlive && s.pidFd >= 0) ? count++ : 0;
        if (pidSlot) fds[pidSlot] = {s.pidFd, POLLIN, 0};
        if (::poll(fds, count, timeoutMs) < 0 && errno != EINTR) break;

        if (fds[0].revents) {
            char sink[64];
            while (::read(s.wakeRead, sink, sizeof sink) > 0) {
            }
        }
        if (outputOpen && fds[outputSlot].revents) outputOpen = drainOutput(s);
        if (shellAlive && (pidSlot ? fds[pidSlot].revents != 0 : true) && shellHasExited(s)) {
            // Whatever the shell printed before it went is in the pipe by now;
            // it is read first, so the markers it holds are not taken for lost.
            if (outputOpen) outputOpen = drainOutput(s);
            shellAlive = false;
            closeFd(s.pidFd);
            shellEnded(s);
        } else if (!outputOpen && shellAlive) {
            // A shell that closed its output can say nothing more.
            std::lock_guard lock(s.mutex);
            ::kill(-s.shell, SIGKILL);
        }
    }

    // Left because kill() asked, which has sent the shell its SIGKILL (the
    // signal is sent again in case the wait failed instead).
    {
        std::lock_guard lock(s.writeMutex);
        closeFd(s.input);
    }
    closeFd(s.outputFd);
    closeFd(s.pidFd);
    s.pending.clear();
    std::lock_guard lock(s.mutex);
    if (s.shell > 0) {
        ::kill(-s.shell, SIGKILL);
        ::waitpid(s.shell, nullptr, 0);
        s.shell = -1;
    }
    s.commands.clear();
    s.readerRunning = false;
    s.changed.notify_all();
}

}  // namespace

ShellRunner::ShellRunner() : state_(std::make_shared<State>()) {}

ShellRunner::~ShellRunner()
{
    kill();
}

bool ShellRunner::start(OutputHandler onOutput)
{
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (s.shell > 0 && !s.stopping) return false;
    }
    kill();  // a shell that ended by itself may have left its reader reading
    {
        // A reader let go by a kill() from inside a handler may still be on
        // its way out; it must be gone before the state is used again.
        std::unique_lock lock(s.mutex);
        if (s.readerRunning && s.readerId == std::this_thread::get_id()) return false;
        s.changed.wait(lock, [&] { return !s.readerRunning; });
    }

    int in[2], out[2], wakeup[2];
    if (!makePipe(in)) return false;
    if (!makePipe(out)) {
        closeFd(in[0]), closeFd(in[1]);
        return false;
    }
    if (!makePipe(wakeup)) {
        closeFd(in[0]), closeFd(in[1]), closeFd(out[0]), closeFd(out[1]);
        return false;
    }
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(wakeup[0], F_SETFL, ::fcntl(wakeup[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(wakeup[1], F_SETFL, ::fcntl(wakeup[1], F_GETFL) | O_NONBLOCK);

    // Its own group lets kill() take its leftovers with it.
    SpawnRequest request;
    request.program = "/bin/sh";
    request.input = in[0];
    request.output = out[1];
    request.error = out[1];
    const pid_t pid = spawnProcess(request);
    const bool failed = pid < 0;
    closeFd(in[0]);
    closeFd(out[1]);
    if (failed) {
        closeFd(in[1]), closeFd(out[0]), closeFd(wakeup[0]), closeFd(wakeup[1]);
        return false;
    }

    const std::string setsid = findProgram("setsid");
    std::lock_guard lock(s.mutex);
    s.stopping = false;
    s.shell = pid;
    s.outputFd = out[0];
    s.pidFd = openPidFd(pid);
    closeFd(s.wakeRead);
    closeFd(s.wakeWrite);
    s.wakeRead = wakeup[0];
    s.wakeWrite = wakeup[1];
    {
        std::lock_guard writeLock(s.writeMutex);
        s.input = in[1];
    }
    s.onOutput = std::move(onOutput);
    s.output.clear();
    s.pending.clear();
    s.commands.clear();
    s.markerPrefix = "@@tphcq-" + randomHex() + ":";
    s.setsidPath = setsid;
    s.readerRunning = true;
    s.reader = std::thread(readLoop, state_);
    s.readerId = s.reader.get_id();
    return true;
}

bool ShellRunner::send(const std::string& line)
{
    return writeAll(*state_, line + "\n");
}

bool ShellRunner::sendCommand(const std::string& line, DoneHandler onDone)
{
    return submit(*state_, line, std::move(onDone)).has_value();
}

void ShellRunner::interrupt()
{
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [number, command] : s.commands) {
            command.stopRequested = true;
            requestStop(s, command);
        }
    }
    wake(s);  // the reader's wait now has a SIGKILL to time
}

std::string ShellRunner::run(const std::string& line, int timeoutMs, bool useTimeout)
{
    State& s = *state_;
    const int waitMs = useTimeout ? std::max(timeoutMs, 0) : kDefaultRunWaitMs;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    {
        std::lock_guard lock(s.mutex);
        s.output.clear();
        ++s.collecting;
    }
    const auto number = submit(s, line, {});
    std::unique_lock lock(s.mutex);
    if (number) s.changed.wait_until(lock, deadline, [&] { return s.stopping || !s.commands.count(*number); });
    --s.collecting;
    return s.output;
}

void ShellRunner::kill()
{
    State& s = *state_;
    std::thread reader;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
        for (auto& [number, command] : s.commands) signalCommand(s, command, SIGKILL);
        if (s.shell > 0) ::kill(-s.shell, SIGKILL);
        reader = std::move(s.reader);
        s.changed.notify_all();
    }
    wake(s);
    if (reader.joinable()) {
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach();
        else
            reader.join();
    }
    std::lock_guard writeLock(s.writeMutex);
    closeFd(s.input);
}

std::string ShellRunner::getOutput() const
{
    std::lock_guard lock(state_->mutex);
    return state_->output;
}

std::string ShellRunner::clearOutput()
{
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->output, {});
}

int ShellRunner::childProcessId() const
{
    // After kill() from inside an output handler the reader reaps the shell
    // a moment later; the runner has no shell from the kill on.
    std::lock_guard lock(state_->mutex);
    return state_->stopping ? -1 : state_->shell;
}

}  // namespace tphcq
