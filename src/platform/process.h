// Running another program from an argument vector: no shell ever reads the
// arguments, so no file name can change what is run.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tphcq {

struct ProcessOutcome {
    bool started = false;
    bool cancelled = false;  // keepGoing said stop; the program was killed
    bool timedOut = false;   // killed after timeoutMs
    bool crashed = false;    // ended by a signal (not one runProcess sent)
    int exitCode = -1;
    std::string output;      // standard output and error, interleaved
    bool succeeded() const { return started && !cancelled && !timedOut && !crashed && exitCode == 0; }
};

// Runs the program and waits for it. keepGoing (when given) is called about
// every 50 ms on the calling thread while the program runs, so a window can
// keep painting and offer a cancel: it returns false to kill the program.
// timeoutMs <= 0 waits for as long as it takes.
// The program reads /dev/null as its standard input and runs in a process
// group of its own; stopping it sends SIGTERM to that group, then SIGKILL
// about two seconds later when it is still there. The child is always
// reaped before this returns. A program named without a '/' is looked for
// on PATH.
ProcessOutcome runProcess(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs = 0,
                          const std::function<bool()>& keepGoing = {});

// How a program is started: its standard streams (a descriptor each; -1
// means /dev/null for input and the caller's own for output and error), the
// folder it starts in (empty: the caller's), and whether it leaves the
// caller's session (so it lives on after the caller has ended). Otherwise it
// sits in a process group of its own, so stopping it also stops what it
// started. Signals the caller blocks or handles are reset for it.
struct SpawnRequest {
    std::string program;  // a name without '/' is looked for on PATH
    std::vector<std::string> arguments;
    int input = -1;
    int output = -1;
    int error = -1;
    std::string folder;
    bool ownSession = false;
};
// The child's process id, or -1 when it could not be started.
int spawnProcess(const SpawnRequest& request);

// Starts the program on its own (its own session, input from /dev/null) and
// lets it run on after this program ends; its end is collected on a thread
// of its own. False when it could not be started.
bool startDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& folder = {});

// The program's path: `name` in `folder` (when given and executable there),
// else the first executable `name` on PATH; empty when there is none.
std::string findProgram(const std::string& name, const std::string& folder = {});

}  // namespace tphcq
