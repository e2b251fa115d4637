#include "platform/process.h"

#include "platform/posix_fds.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tphcq {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kPollInterval{50};
constexpr milliseconds kTermGrace{2000};

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

struct Fd {
    int fd = -1;
    ~Fd() { closeFd(fd); }
};

// The child and the process group it leads; if the caller's keepGoing
// throws, the guard still ends and reaps them.
struct Child {
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;

    ~Child()
    {
        if (pid <= 0 || reaped) return;
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    bool hasExited() const
    {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;
    }
};

}  // namespace

int spawnProcess(const SpawnRequest& request)
{
    if (request.program.empty()) return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& a : request.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (request.input >= 0)
        posix_spawn_file_actions_adddup2(&actions, request.input, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (request.output >= 0) posix_spawn_file_actions_adddup2(&actions, request.output, 1);
    if (request.error >= 0) posix_spawn_file_actions_adddup2(&actions, request.error, 2);
    if (!request.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals the caller blocks or ignores are none of the child's business.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (request.ownSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);

    pid_t pid = -1;
    const bool byPath = request.program.find('/') != std::string::npos;
    const int failed = byPath ? posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                              : posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed ? -1 : pid;
}

bool startDetached(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder)
{
    SpawnRequest request;
    request.program = program;
    request.arguments = arguments;
    request.folder = folder;
    request.ownSession = true;
    const pid_t pid = spawnProcess(request);
    if (pid < 0) return false;
    // Nobody waits for it, but its end must not stay a zombie while this
    // program lives on.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

ProcessOutcome runProcess(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs,
                          const std::function<bool()>& keepGoing)
{
    ProcessOutcome outcome;
    if (program.empty()) return outcome;
    int pipeFds[2];
    if (!makePipe(pipeFds)) return outcome;

    Child child;
    SpawnRequest request;
    request.program = program;
    request.arguments = arguments;
    // Input stays /dev/null: a program that waits for input would otherwise
    // read the editor's terminal, or wait for ever.
    request.output = pipeFds[1];
    request.error = pipeFds[1];
    child.pid = spawnProcess(request);
    const int failed = child.pid < 0;
    closeFd(pipeFds[1]);
    Fd output{pipeFds[0]};
    const int outputFd = output.fd;
    if (failed) {
        child.pid = -1;
        return outcome;
    }
    outcome.started = true;
    ::fcntl(outputFd, F_SETFL, ::fcntl(outputFd, F_GETFL) | O_NONBLOCK);
    Fd pid{openPidFd(child.pid)};  // -1 on old kernels: then the loop ticks
    const int pidFd = pid.fd;

    const auto startedAt = Clock::now();
    const std::optional<Clock::time_point> deadline =
        timeoutMs > 0 ? std::optional(startedAt + milliseconds(timeoutMs)) : std::nullopt;
    auto nextCheck = startedAt + kPollInterval;
    std::optional<Clock::time_point> killAt;
    bool stopping = false;
    bool outputOpen = true;
    char buffer[65536];

    auto stop = [&] {
        stopping = true;
        ::kill(-child.pid, SIGTERM);
        killAt = Clock::now() + kTermGrace;
    };
    // Reads what is there without waiting; false at end of file.
    auto drain = [&] {
        for (;;) {
            const ssize_t got = ::read(outputFd, buffer, sizeof buffer);
            if (got > 0) {
                outcome.output.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            return got < 0 && errno == EAGAIN;
        }
    };

    for (;;) {
        auto now = Clock::now();
        if (!stopping && deadline && now >= *deadline) {
            outcome.timedOut = true;
            stop();
        }
        if (keepGoing && now >= nextCheck) {
            // Still called while a stopped program takes its time to go, so
            // the window keeps painting; the answer no longer matters then.
            const bool go = keepGoing();
            now = Clock::now();
            nextCheck = now + kPollInterval;
            if (!go && !stopping) {
                outcome.cancelled = true;
                stop();
            }
        }
        if (killAt && now >= *killAt) {
            ::kill(-child.pid, SIGKILL);
            killAt.reset();
        }
        if (child.hasExited()) break;

        std::optional<Clock::time_point> wakeAt;
        auto earliest = [&](std::optional<Clock::time_point> t) {
            if (t && (!wakeAt || *t < *wakeAt)) wakeAt = t;
        };
        if (keepGoing) earliest(nextCheck);
        if (!stopping) earliest(deadline);
        earliest(killAt);
        if (pidFd < 0) earliest(now + kPollInterval);
        int waitMs = -1;
        if (wakeAt) waitMs = static_cast<int>(std::max<long long>(
                        0, std::chrono::ceil<milliseconds>(*wakeAt - now).count()));

        pollfd fds[2];
        nfds_t count = 0;
        if (outputOpen) fds[count++] = {outputFd, POLLIN, 0};
        if (pidFd >= 0) fds[count++] = {pidFd, POLLIN, 0};
        if (::poll(fds, count, waitMs) < 0 && errno != EINTR) {
            ::kill(-child.pid, SIGKILL);  // cannot watch it any more
            break;
        }
        if (outputOpen && fds[0].revents) outputOpen = drain();
    }

    // The program has ended; what it wrote before is in the pipe already.
    // Whatever it left behind in its group holding the pipe open is not
    // waited for.
    if (outputOpen) drain();
    if (stopping) ::kill(-child.pid, SIGKILL);  // its leftovers, while the group's number is still held
    while (::waitpid(child.pid, &child.status, 0) < 0 && errno == EINTR) {
    }
    child.reaped = true;

    if (WIFEXITED(child.status)) {
        outcome.exitCode = WEXITSTATUS(child.status);
    } else if (WIFSIGNALED(child.status)) {
        outcome.crashed = !outcome.cancelled && !outcome.timedOut;
    }
    return outcome;
}

std::string findProgram(const std::string& name, const std::string& folder)
{
    if (name.empty()) return {};
    if (!folder.empty()) {
        const std::string inFolder = joinPath(folder, name);
        if (isExecutableFile(inFolder)) return inFolder;
    }
    if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();
    const char* path = std::getenv("PATH");
    // Empty entries would mean the current folder, which is not a place to
    // take programs from.
    std::string_view entries = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!entries.empty()) {
        const auto colon = entries.find(':');
        const std::string entry(entries.substr(0, colon));
        entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
        if (entry.empty()) continue;
        const std::string candidate = joinPath(entry, name);
        if (isExecutableFile(candidate)) return candidate;
    }
    return {};
}

}  // namespace tphcq
