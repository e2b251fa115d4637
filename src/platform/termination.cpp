/*
 * Carries a signal out of its handler through a socket pair: the handler writes one byte to one
 * end, and a notifier on the other end reads it in the event loop and runs the callback. Handlers
 * are installed last, once the sockets and the notifier are ready.
 */
#include "platform/termination.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace tphcq {

namespace {

// A signal handler may touch nothing but this.
int signalSockets[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalSockets[1], &byte, 1);
}

}  // namespace

bool callOnTermination(QObject* context, std::function<void()> onRequest)
{
    if (signalSockets[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) return false;
    auto* notifier = new QSocketNotifier(signalSockets[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, onRequest = std::move(onRequest)] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(signalSockets[0], &byte, 1);
        // Switched off before the callback, so a second signal cannot start it again while it is
        // still running.
        notifier->setEnabled(false);
        onRequest();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    return true;
}

}  // namespace tphcq
