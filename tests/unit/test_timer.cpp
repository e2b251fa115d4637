#include "platform/fake_timer.h"
#include "platform/qt_timer.h"
#include "platform/timer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace tphcq;

namespace {

// What fired, and when by the clock that fired it.
struct Firing {
    std::string name;
    std::int64_t atMs;
    bool operator==(const Firing&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Firing& f)
{
    return os << f.name << "@" << f.atMs;
}

using Log = std::vector<Firing>;

// Timers by name that write into one log.
struct Timers {
    explicit Timers(Clock& c) : clock(c) {}
    Timers(const Timers&) = delete;
    Timers& operator=(const Timers&) = delete;

    Clock& clock;
    Log log;
    std::map<std::string, std::unique_ptr<Timer>> byName;

    Timer& make(const std::string& name, std::function<void()> extra = {})
    {
        auto& t = byName[name];
        t = clock.makeTimer([this, name, extra] {
            log.push_back({name, clock.nowMs()});
            if (extra) extra();
        });
        return *t;
    }
    Timer& operator[](const std::string& name) { return *byName.at(name); }
};

TEST(NextDelay, KeepsThePeriodAndNeverFallsBelowOneMillisecond)
{
    struct Case {
        int period;
        std::int64_t took;
        int expected;
    };
    const std::vector<Case> cases = {
        {40, 0, 40},  {40, 15, 25}, {40, 39, 1},  {40, 40, 1},
        {40, 100, 1}, {40, -5, 40}, {1, 0, 1},    {0, 0, 1},
        {100, 1, 99}, {40, std::numeric_limits<std::int64_t>::max(), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextDelay(c.period, c.took), c.expected) << "period " << c.period << ", took " << c.took;
}

TEST(FakeClock, FiresDueTimersInTimeOrderAndTiesInArmingOrder)
{
    FakeClock clock(1000);
    Timers t{clock};
    t.make("a").start(30);
    t.make("b").start(10);
    t.make("c").start(20);
    t.make("d").start(10);
    t.make("e").start(31);

    clock.advance(25);
    EXPECT_EQ(t.log, (Log{{"b", 1010}, {"d", 1010}, {"c", 1020}}));
    EXPECT_EQ(clock.nowMs(), 1025);
    EXPECT_TRUE(t["a"].isActive());
    EXPECT_FALSE(t["b"].isActive());
    EXPECT_EQ(clock.activeTimers(), 2);
    EXPECT_EQ(clock.nextDueMs(), 1030);

    clock.advance(5);
    EXPECT_EQ(t.log.back(), (Firing{"a", 1030}));
    EXPECT_TRUE(t["e"].isActive());
    clock.advance(1);
    EXPECT_EQ(t.log.back(), (Firing{"e", 1031}));
    EXPECT_EQ(clock.activeTimers(), 0);
    EXPECT_EQ(clock.nextDueMs(), std::nullopt);
}

// However the test slices the time, the same timers fire at the same
// instants in the same order.
TEST(FakeClock, HowTheTimeIsSlicedDoesNotChangeWhatFires)
{
    const std::vector<std::vector<std::int64_t>> slicings = {
        {100}, std::vector<std::int64_t>(100, 1), {33, 33, 34}, {0, 50, 0, 50}, {9, 1, 10, 80},
    };
    std::vector<Log> logs;
    for (const auto& steps : slicings) {
        FakeClock clock;
        Timers t{clock};
        t.make("tick").start(10, TimerMode::Repeating);
        t.make("once").start(25);
        // Re-arms itself from its own callback three times, 15 ms apart.
        int rearms = 0;
        t.make("self", [&] {
            if (++rearms < 3) t["self"].start(15);
        }).start(5);
        t.make("late").start(70);
        for (std::int64_t s : steps) clock.advance(s);
        EXPECT_EQ(clock.nowMs(), 100);
        logs.push_back(t.log);
    }
    const Log expected = {{"self", 5},  {"tick", 10}, {"self", 20}, {"tick", 20}, {"once", 25},
                          {"tick", 30}, {"self", 35}, {"tick", 40}, {"tick", 50}, {"tick", 60},
                          {"late", 70}, {"tick", 70}, {"tick", 80}, {"tick", 90}, {"tick", 100}};
    for (std::size_t i = 0; i < logs.size(); ++i) EXPECT_EQ(logs[i], expected) << "slicing " << i;
}

TEST(FakeClock, RepeatingTimerFiresOncePerPeriodPassedAndCountsAsReArmedEachTime)
{
    FakeClock clock;
    Timers t{clock};
    t.make("tick").start(10, TimerMode::Repeating);
    clock.advance(5);
    // Due at 20 like the tick's second firing, but armed before the tick
    // re-arms itself at 10, so it goes first.
    t.make("once").start(15);
    clock.advance(30);
    EXPECT_EQ(t.log, (Log{{"tick", 10}, {"once", 20}, {"tick", 20}, {"tick", 30}}));
    EXPECT_TRUE(t["tick"].isActive());
    EXPECT_EQ(clock.nextDueMs(), 40);

    t["tick"].stop();
    clock.advance(100);
    EXPECT_EQ(t.log.size(), 4u);
    EXPECT_FALSE(t["tick"].isActive());

    // Starting again measures from now, not from the old phase.
    t["tick"].start(7, TimerMode::Repeating);
    clock.advance(14);
    EXPECT_EQ(t.log, (Log{{"tick", 10}, {"once", 20}, {"tick", 20}, {"tick", 30}, {"tick", 142}, {"tick", 149}}));
}

TEST(FakeClock, CallbackReArmsWithWhatIsLeftOfThePeriod)
{
    // A player that takes a period of 40 ms and finds each frame took the
    // times below to render: it re-arms with what is left of the period.
    FakeClock clock;
    Log log;
    const std::vector<std::int64_t> renderTimes = {15, 39, 100, 0};
    std::size_t frame = 0;
    std::unique_ptr<Timer> timer;
    timer = clock.makeTimer([&] {
        log.push_back({"frame", clock.nowMs()});
        EXPECT_FALSE(timer->isActive()) << "a one-shot is spent while its callback runs";
        if (frame < renderTimes.size()) {
            timer->start(nextDelay(40, renderTimes[frame++]));
            EXPECT_TRUE(timer->isActive());
        }
    });
    timer->start(40);
    clock.advance(1000);
    EXPECT_EQ(log, (Log{{"frame", 40}, {"frame", 65}, {"frame", 66}, {"frame", 67}, {"frame", 107}}));
    EXPECT_FALSE(timer->isActive());
}

TEST(FakeClock, CallbacksStartAndStopOtherTimersWhileFiring)
{
    FakeClock clock;
    Timers t{clock};
    t.make("late").start(50);
    t.make("spawned");
    t.make("beyond");
    t.make("victim");
    t.make("first", [&] {
        t["victim"].stop();
        t["spawned"].start(5);   // due at 15, inside this advance
        t["beyond"].start(100);  // due at 110, after it
        t["late"].start(1);      // moved earlier, to 11
    }).start(10);
    // Due with "first" but armed after it, so "first" goes first.
    t["victim"].start(10);
    clock.advance(60);
    EXPECT_EQ(t.log, (Log{{"first", 10}, {"late", 11}, {"spawned", 15}}));
    EXPECT_TRUE(t["beyond"].isActive());
    clock.advance(50);
    EXPECT_EQ(t.log.back(), (Firing{"beyond", 110}));
}

TEST(FakeClock, StoppedAndDestroyedTimersNeverFire)
{
    FakeClock clock;
    Timers t{clock};
    t.make("stopped").start(10);
    t.make("destroyed").start(10, TimerMode::Repeating);
    t.make("killer", [&] { t.byName.erase("killed by callback"); }).start(20);
    // Due with the killer and armed after it: destroyed before its turn.
    t.make("killed by callback").start(20);
    t.make("survivor").start(20);
    t["stopped"].stop();
    t.byName.erase("destroyed");
    clock.advance(100);
    EXPECT_EQ(t.log, (Log{{"killer", 20}, {"survivor", 20}}));
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(FakeClock, CallbackMayDestroyItsOwnTimer)
{
    FakeClock clock;
    std::vector<std::string> seen;
    std::unique_ptr<Timer> timer;
    const std::string words = "still here after the timer went";
    timer = clock.makeTimer([&timer, &seen, words] {
        timer.reset();
        // The captured text belongs to the callback: it must outlive the
        // timer that held it until this call returns.
        seen.push_back(words);
    });
    timer->start(3, TimerMode::Repeating);
    clock.advance(10);
    EXPECT_EQ(seen, std::vector<std::string>{words});
    EXPECT_EQ(timer, nullptr);
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(FakeClock, DelaysBelowOneMillisecondWaitOneMillisecond)
{
    for (int delay : {0, -5}) {
        FakeClock clock;
        int fired = 0;
        std::unique_ptr<Timer> timer;
        timer = clock.makeTimer([&] {
            ++fired;
            timer->start(delay);
        });
        timer->start(delay);
        clock.advance(0);
        EXPECT_EQ(fired, 0) << "delay " << delay;
        // Re-arming itself at "no delay" still lets time run out.
        clock.advance(10);
        EXPECT_EQ(fired, 10) << "delay " << delay;
    }
}

TEST(FakeClock, RefusesToRunBackwardsOrFromInsideACallback)
{
    FakeClock clock;
    EXPECT_THROW(clock.advance(-1), std::invalid_argument);
    bool refused = false;
    auto timer = clock.makeTimer([&] {
        try {
            clock.advance(5);
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    timer->start(1);
    clock.advance(2);
    EXPECT_TRUE(refused);
    EXPECT_EQ(clock.nowMs(), 2);
    // A refused nested call leaves the clock usable.
    timer->start(1);
    clock.advance(1);
    EXPECT_EQ(clock.nowMs(), 3);
}

TEST(FakeClock, TimerMayOutliveItsClock)
{
    int fired = 0;
    std::unique_ptr<Timer> timer;
    {
        FakeClock clock;
        timer = clock.makeTimer([&] { ++fired; });
        timer->start(5);
    }
    EXPECT_TRUE(timer->isActive());
    timer->stop();
    timer->start(1);
    timer.reset();
    EXPECT_EQ(fired, 0);
}

// Runs the event loop until the condition holds; false when the deadline
// passes first. The deadline only guards against a hang.
template <class Condition>
bool processEventsUntil(Condition done, std::chrono::seconds deadline = std::chrono::seconds(20))
{
    // Wakes the loop now and then, so waiting for events cannot outlast the
    // deadline.
    QTimer heartbeat;
    heartbeat.start(5);
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

TEST(QtClock, TimeIsMonotonicAndMoves)
{
    QtClock clock;
    const std::int64_t start = clock.nowMs();
    std::int64_t last = start;
    bool monotonic = true;
    ASSERT_TRUE(processEventsUntil([&] {
        const std::int64_t now = clock.nowMs();
        monotonic = monotonic && now >= last;
        last = now;
        return now >= start + 3;
    }));
    EXPECT_TRUE(monotonic);
}

TEST(QtClock, OneShotFiresOnceOnTheOwningThreadAndCanReArmItself)
{
    QtClock clock;
    std::vector<std::thread::id> threads;
    std::unique_ptr<Timer> timer;
    bool activeInCallback = true;
    timer = clock.makeTimer([&] {
        threads.push_back(std::this_thread::get_id());
        activeInCallback = timer->isActive();
        if (threads.size() < 3) timer->start(nextDelay(2, 1));
    });
    timer->start(1);
    EXPECT_TRUE(timer->isActive());
    ASSERT_TRUE(processEventsUntil([&] { return threads.size() == 3 && !timer->isActive(); }));
    EXPECT_FALSE(activeInCallback);
    for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());

    // A slower timer armed now fires after the spent one would have fired
    // again, had it been re-armed.
    bool sentinel = false;
    auto slow = clock.makeTimer([&] { sentinel = true; });
    slow->start(30);
    ASSERT_TRUE(processEventsUntil([&] { return sentinel; }));
    EXPECT_EQ(threads.size(), 3u);
}

TEST(QtClock, StoppedAndDestroyedTimersDoNotFire)
{
    QtClock clock;
    int repeats = 0, destroyedFired = 0;
    auto repeating = clock.makeTimer([&] { ++repeats; });
    repeating->start(1, TimerMode::Repeating);
    ASSERT_TRUE(processEventsUntil([&] { return repeats >= 3; }));
    EXPECT_TRUE(repeating->isActive());
    repeating->stop();
    EXPECT_FALSE(repeating->isActive());
    const int repeatsWhenStopped = repeats;

    auto destroyed = clock.makeTimer([&] { ++destroyedFired; });
    destroyed->start(1);
    destroyed.reset();

    // Both would fire many times over before this one, were they running.
    bool sentinel = false;
    auto slow = clock.makeTimer([&] { sentinel = true; });
    slow->start(40);
    ASSERT_TRUE(processEventsUntil([&] { return sentinel; }));
    EXPECT_EQ(repeats, repeatsWhenStopped);
    EXPECT_EQ(destroyedFired, 0);
}

TEST(QtClock, CallbackMayDestroyItsOwnTimer)
{
    QtClock clock;
    std::vector<std::string> seen;
    std::unique_ptr<Timer> timer;
    const std::string words = "still here after the timer went";
    timer = clock.makeTimer([&timer, &seen, words] {
        timer.reset();
        seen.push_back(words);
    });
    timer->start(1, TimerMode::Repeating);
    ASSERT_TRUE(processEventsUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(timer, nullptr);
    // Lets the deferred deletion of the QTimer happen while the test still
    // watches; a second firing would show up in the log.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bool sentinel = false;
    auto slow = clock.makeTimer([&] { sentinel = true; });
    slow->start(20);
    ASSERT_TRUE(processEventsUntil([&] { return sentinel; }));
    EXPECT_EQ(seen, std::vector<std::string>{words});
}

}  // namespace
