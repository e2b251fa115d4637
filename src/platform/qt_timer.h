// The clock of the running program: QTimer for the timers, QElapsedTimer for
// the time. Uses Qt Core only, so the logic library can hold it.
#pragma once

#include "platform/timer.h"

#include <QElapsedTimer>

namespace tphcq {

class QtClock final : public Clock {
public:
    QtClock();

    // Thread-safe: a recording thread may stamp its frames with it.
    std::int64_t nowMs() const override;
    // The timer belongs to the calling thread and fires only while that
    // thread runs a Qt event loop.
    std::unique_ptr<Timer> makeTimer(std::function<void()> onTimeout) override;

private:
    QElapsedTimer elapsed_;
};

}  // namespace tphcq
