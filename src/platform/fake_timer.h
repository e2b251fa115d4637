// A clock for tests: time stands still until the test moves it, and then the
// timers fire exactly as the program's would, in a fixed order, without a
// single real millisecond passing.
#pragma once

#include "platform/timer.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace tphcq {

class FakeClock final : public Clock {
public:
    explicit FakeClock(std::int64_t startMs = 0);

    std::int64_t nowMs() const override;
    // The timer may outlive the clock; it then never fires again.
    std::unique_ptr<Timer> makeTimer(std::function<void()> onTimeout) override;

    // Moves the time forward by ms and fires every timer that falls due on
    // the way, earliest first; timers due at the same instant fire in the
    // order they were armed, a repeating timer counting as re-armed each
    // time it fires. While a callback runs, nowMs() is the instant its timer
    // was due, so what it arms is measured from there and fires within the
    // same call when it falls due before its end. A repeating timer fires
    // once for every period that passes. Not to be called from a callback.
    void advance(std::int64_t ms);

    int activeTimers() const;
    // When the next active timer falls due; nullopt when none is active.
    std::optional<std::int64_t> nextDueMs() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tphcq
