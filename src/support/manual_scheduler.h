#pragma once

// The scheduler and clock of tests: time stands still until advance() moves it, and every call
// that falls due on the way runs then, in virtual time.
#include <QDateTime>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "support/clock.h"
#include "support/scheduler.h"

namespace vl::support {

class ManualScheduler final : public Scheduler, public Clock {
public:
    // now() starts at `start` (by default 2024-01-01 00:00:00 UTC); elapsed() starts at zero.
    explicit ManualScheduler(QDateTime start = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));

    // A call is due at elapsed() + delay; a zero delay runs on the next advance(), even advance(0ms).
    ScheduledCall schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;

    QDateTime now() const override;
    std::chrono::milliseconds elapsed() const override { return m_elapsed; }

    // Moves time forward by `duration`, running each call due by the end of it in order of due
    // time (equal times in scheduling order), with the clock set to that call's due time while it
    // runs. Calls scheduled by those callbacks run too when they fall due inside the window, and
    // so do coroutines sleeping on this scheduler. Precondition: duration is not negative and
    // advance() is not called from one of the callbacks.
    void advance(std::chrono::milliseconds duration);

private:
    // Keyed by due time, then by a sequence number that keeps equal due times in FIFO order.
    // Shared so that a handle cancelled after the scheduler is gone finds nothing to erase.
    using Calls = std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, ScheduledCall>;
    std::shared_ptr<Calls> m_calls = std::make_shared<Calls>();
    std::uint64_t m_nextSequence = 0;
    std::chrono::milliseconds m_elapsed{0};
    QDateTime m_start;
    bool m_advancing = false;
};

} // namespace vl::support
