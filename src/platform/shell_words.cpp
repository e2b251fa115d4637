// The small pieces of the shell port that need no running shell: quoting a
// word for it, and the relay its output goes to.
#include "platform/shell.h"

namespace tphcq {

std::string shellQuote(const std::string& argument)
{
    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

void ShellOutputRelay::operator()(const std::string& chunk)
{
    std::lock_guard lock(mutex_);
    if (listener_) listener_(chunk);
}

void ShellOutputRelay::listen(std::function<void(const std::string&)> listener)
{
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void ShellOutputRelay::stopListening() { listen({}); }

RelayedShell startRelayedShell()
{
    RelayedShell shell;
    shell.relay = std::make_shared<ShellOutputRelay>();
    auto runner = std::make_unique<ShellRunner>();
    // The reader thread reaches the relay only, never its owner.
    std::shared_ptr<ShellOutputRelay> relay = shell.relay;
    if (runner->start([relay](const std::string& chunk) { (*relay)(chunk); })) shell.runner = std::move(runner);
    return shell;
}

}  // namespace tphcq
