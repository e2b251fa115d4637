#include "platform/fake_timer.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tphcq {

struct FakeClock::State {
    struct Slot {
        // Shared with a firing in progress, so a callback may destroy its
        // own timer.
        std::shared_ptr<const std::function<void()>> callback;
        bool active = false;
        bool repeating = false;
        int periodMs = 1;
        std::int64_t dueMs = 0;
        std::uint64_t armedOrder = 0;
    };

    std::int64_t nowMs = 0;
    std::uint64_t nextArmedOrder = 0;
    bool advancing = false;
    // The timers alive now; callbacks add and remove entries while a
    // firing is in progress, so nothing keeps a pointer across a callback.
    std::vector<Slot*> slots;

    Slot* earliestDue(std::int64_t until) const
    {
        Slot* best = nullptr;
        for (Slot* s : slots) {
            if (!s->active || s->dueMs > until) continue;
            if (!best || s->dueMs < best->dueMs || (s->dueMs == best->dueMs && s->armedOrder < best->armedOrder))
                best = s;
        }
        return best;
    }
};

namespace {

class FakeTimer final : public Timer {
public:
    FakeTimer(std::shared_ptr<FakeClock::State> state, std::function<void()> onTimeout) : state_(std::move(state))
    {
        slot_.callback = std::make_shared<const std::function<void()>>(std::move(onTimeout));
        state_->slots.push_back(&slot_);
    }

    ~FakeTimer() override { std::erase(state_->slots, &slot_); }

    FakeTimer(const FakeTimer&) = delete;
    FakeTimer& operator=(const FakeTimer&) = delete;

    void start(int ms, TimerMode mode) override
    {
        slot_.active = true;
        slot_.repeating = mode == TimerMode::Repeating;
        slot_.periodMs = std::max(ms, 1);
        slot_.dueMs = state_->nowMs + slot_.periodMs;
        slot_.armedOrder = state_->nextArmedOrder++;
    }

    void stop() override { slot_.active = false; }

    bool isActive() const override { return slot_.active; }

private:
    std::shared_ptr<FakeClock::State> state_;
    FakeClock::State::Slot slot_;
};

}  // namespace

FakeClock::FakeClock(std::int64_t startMs) : state_(std::make_shared<State>())
{
    state_->nowMs = startMs;
}

std::int64_t FakeClock::nowMs() const
{
    return state_->nowMs;
}

std::unique_ptr<Timer> FakeClock::makeTimer(std::function<void()> onTimeout)
{
    return std::make_unique<FakeTimer>(state_, std::move(onTimeout));
}

void FakeClock::advance(std::int64_t ms)
{
    if (ms < 0) throw std::invalid_argument("FakeClock::advance: time does not run backwards");
    // A nested advance would move the time under the callback that is
    // still running at an earlier instant.
    if (state_->advancing) throw std::logic_error("FakeClock::advance called from a timer callback");
    state_->advancing = true;
    struct Done {
        State& s;
        ~Done() { s.advancing = false; }
    } done{*state_};

    const std::int64_t until = state_->nowMs + ms;
    while (State::Slot* slot = state_->earliestDue(until)) {
        state_->nowMs = slot->dueMs;
        // The slot is settled before the callback runs, so whatever the
        // callback does to its own timer is what stands afterwards.
        if (slot->repeating) {
            slot->dueMs += slot->periodMs;
            slot->armedOrder = state_->nextArmedOrder++;
        } else {
            slot->active = false;
        }
        const auto callback = slot->callback;
        (*callback)();
    }
    state_->nowMs = until;
}

int FakeClock::activeTimers() const
{
    return static_cast<int>(std::count_if(state_->slots.begin(), state_->slots.end(),
                                          [](const State::Slot* s) { return s->active; }));
}

std::optional<std::int64_t> FakeClock::nextDueMs() const
{
    std::optional<std::int64_t> next;
    for (const State::Slot* s : state_->slots)
        if (s->active && (!next || s->dueMs < *next)) next = s->dueMs;
    return next;
}

}  // namespace tphcq
