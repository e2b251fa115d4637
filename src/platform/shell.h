// A long-lived command interpreter (/bin/sh) fed through a pipe, with its
// output read on a thread of its own. The video export sends the encoder's
// command line here and follows its progress from what it prints. The end of
// a command is seen by an echoed marker line that carries its exit status.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tphcq {

class ShellRunner {
public:
    // Every chunk of output, on the reader thread. The marker lines are taken
    // out of the stream before it gets here, and a UTF-8 character split by
    // a read waits for its last bytes.
    using OutputHandler = std::function<void(const std::string& chunk)>;
    // A command sent with sendCommand ended with this exit status; called on
    // the reader thread. 128 + the signal's number when a signal ended it,
    // -1 when the shell itself ended first. Not called once kill() has begun.
    using DoneHandler = std::function<void(int exitStatus)>;

    ShellRunner();
    // Ends the shell and its commands.
    ~ShellRunner();
    ShellRunner(const ShellRunner&) = delete;
    ShellRunner& operator=(const ShellRunner&) = delete;

    // Starts /bin/sh with its standard output and error on one pipe, and the
    // reader thread. False when the shell cannot be started, or already
    // runs. The shell gets the program's environment and sits in a process
    // group of its own.
    bool start(OutputHandler onOutput = {});
    // Writes the line and a newline to the shell's input; false when the
    // shell is gone.
    bool send(const std::string& line);
    // Sends the line as one command; onDone gets its exit status once its
    // marker line comes back. One command at a time.
    // The line is handed to a /bin/sh -c of its own, in a session and
    // process group of its own, with standard input from /dev/null: so it
    // can be stopped as a whole, and no quote it leaves open reaches the
    // long-lived shell. A cd or a variable it sets therefore ends with it;
    // send is the way to change the long-lived shell itself. False when the
    // shell is gone.
    bool sendCommand(const std::string& line, DoneHandler onDone);
    // Stops the command sent by sendCommand and whatever it started (its
    // whole process group), leaving the shell running; onDone is then
    // called with a non-zero status. The group gets SIGTERM, and SIGKILL
    // when it is still there about two seconds later; a command that has
    // not started yet is stopped as soon as it does. Does not wait.
    void interrupt();
    // Sends the line and waits for its marker, at most timeoutMs (5000 when
    // useTimeout is false); returns the output collected meanwhile.
    // The line runs the way sendCommand runs it. The collected output is
    // emptied first; a command that outlives the wait goes on (interrupt
    // stops it) and its end is still recognised. Not from a handler: the
    // marker would wait for the very thread that waits for it.
    std::string run(const std::string& line, int timeoutMs, bool useTimeout);
    // Ends the shell and the reader thread.
    // The shell, whatever it left running and every unfinished command's
    // process group get SIGKILL; returns once the reader thread has ended
    // (from an output or done handler it returns at once and the thread
    // ends right after the handler). start() may be called again.
    void kill();

    // The collected output: everything the shell prints while no output
    // handler is set, and with a handler what arrived while run waited.
    std::string getOutput() const;
    // Empties the collected output and returns what it held.
    std::string clearOutput();
    // Process id of the shell, -1 when there is none (also once it has
    // exited and been reaped).
    int childProcessId() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The argument as one word for /bin/sh, whatever it holds (quotes, $(...),
// backquotes, newlines): single-quoted, with each ' written as '\''.
std::string shellQuote(const std::string& argument);

// The long-lived shell's output goes here; the export that runs a command
// in it listens while it does. Called on the shell's reader thread.
class ShellOutputRelay {
public:
    void operator()(const std::string& chunk);
    void listen(std::function<void(const std::string&)> listener);
    void stopListening();

private:
    std::mutex mutex_;
    std::function<void(const std::string&)> listener_;
};

// A started shell whose output goes to its relay; runner is null when the
// shell could not be started.
struct RelayedShell {
    std::unique_ptr<ShellRunner> runner;
    std::shared_ptr<ShellOutputRelay> relay;
};
RelayedShell startRelayedShell();

}  // namespace tphcq
