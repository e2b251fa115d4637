// Playback, recording, the canvas's trailing refresh after a drag and the
// camera all pace themselves by timers. They get them from a Clock, so the
// program runs them on Qt's event loop and the tests on a clock that only
// moves when the test says so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tphcq {

enum class TimerMode { Once, Repeating };

class Timer {
public:
    virtual ~Timer() = default;

    // Arms the timer, or re-arms it from now when it is already active.
    // Delays below 1 ms count as 1 ms: a timer never fires in the instant it
    // was armed, so a callback that re-arms itself cannot starve the event
    // loop, and a fake clock's advance always comes to an end.
    virtual void start(int ms, TimerMode mode = TimerMode::Once) = 0;
    // A stopped timer does not fire until it is started again, even when it
    // was already due.
    virtual void stop() = 0;
    // True from start until a one-shot has fired or the timer is stopped.
    virtual bool isActive() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic milliseconds from an arbitrary origin; only differences mean
    // anything.
    virtual std::int64_t nowMs() const = 0;

    // The callback runs on the thread that made the timer, which is also the
    // only thread that may start, stop or destroy it. A callback may start,
    // stop or destroy any timer of the same clock, its own included.
    virtual std::unique_ptr<Timer> makeTimer(std::function<void()> onTimeout) = 0;
};

// The delay that keeps a one-shot timer on its period when it is re-armed
// after a tick that took tookMs: what is left of the period, at least 1 ms,
// so a slow tick is followed by the next one at once rather than by a full
// period.
inline int nextDelay(int periodMs, std::int64_t tookMs)
{
    const std::int64_t took = tookMs > 0 ? tookMs : 0;
    const std::int64_t left = std::int64_t{periodMs} - took;
    return left < 1 ? 1 : static_cast<int>(left);
}

}  // namespace tphcq
