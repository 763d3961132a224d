#pragma once

// The one seam through which timers ask to be woken at a moment on the wall clock. Two kinds
// exist and differ only in the clock they follow: the wall-clock scheduler (linux/) honours the
// moment even when the computer sleeps through it or the system time is set, and the uptime
// ticker (MonotonicTickScheduler) serves the delay measured at scheduling time on a clock that
// stands still during sleep. Main thread only: handlers run there, once.
#include <QDateTime>

#include <functional>
#include <memory>

namespace vl::platform {

// One pending wake-up. Dropping it cancels it.
class TimerScheduledAction {
public:
    virtual ~TimerScheduledAction() = default;
    // The handler will not run after this returns. Again, or after the handler ran: nothing.
    virtual void cancel() = 0;
};

class TimerScheduling {
public:
    virtual ~TimerScheduling() = default;
    // Runs `handler` once on the main thread when the scheduler's clock reaches `date`; a date
    // in the past means as soon as possible.
    virtual std::unique_ptr<TimerScheduledAction> schedule(const QDateTime& date, std::function<void()> handler) = 0;
};

} // namespace vl::platform
