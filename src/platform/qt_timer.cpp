#include "platform/qt_timer.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tphcq {
namespace {

class QtTimer final : public Timer {
public:
    explicit QtTimer(std::function<void()> onTimeout)
        : timer_(new QTimer), firing_(std::make_shared<int>(0))
    {
        // Coarse timers may be 5 % late, which a player pacing frames of a
        // few tens of milliseconds would show as jitter.
        timer_->setTimerType(Qt::PreciseTimer);
        // The slot holds the callback itself rather than this object, so a
        // callback that destroys its own timer leaves nothing dangling while
        // it still runs.
        auto callback = std::make_shared<const std::function<void()>>(std::move(onTimeout));
        QObject::connect(timer_, &QTimer::timeout, timer_, [callback, firing = firing_] {
            ++*firing;
            (*callback)();
            --*firing;
        });
    }

    ~QtTimer() override
    {
        timer_->stop();
        // Deleting a QTimer inside its own timeout signal is not safe; the
        // event loop that is running the callback deletes it afterwards.
        if (*firing_ > 0)
            timer_->deleteLater();
        else
            delete timer_;
    }

    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

    void start(int ms, TimerMode mode) override
    {
        timer_->setSingleShot(mode == TimerMode::Once);
        timer_->start(std::max(ms, 1));
    }

    void stop() override { timer_->stop(); }

    bool isActive() const override { return timer_->isActive(); }

private:
    QTimer* timer_;
    std::shared_ptr<int> firing_;
};

}  // namespace

QtClock::QtClock()
{
    elapsed_.start();
}

std::int64_t QtClock::nowMs() const
{
    return elapsed_.elapsed();
}

std::unique_ptr<Timer> QtClock::makeTimer(std::function<void()> onTimeout)
{
    return std::make_unique<QtTimer>(std::move(onTimeout));
}

}  // namespace tphcq
