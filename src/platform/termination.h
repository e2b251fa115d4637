// Termination requests (SIGTERM, SIGINT, SIGHUP: a logout, a kill, Ctrl+C)
// turned into a call on the event loop's thread, so a program ends the
// normal way and still cleans up what it made.
#pragma once

#include <functional>

class QObject;

namespace tphcq {

// From now on the first request calls onRequest from the event loop of
// context's thread (the signal handler itself only writes to a socket).
// False when the socket pair cannot be made; the signals then keep their
// default action.
bool callOnTermination(QObject* context, std::function<void()> onRequest);

}  // namespace tphcq
