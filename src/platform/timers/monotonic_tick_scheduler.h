#pragma once

// A wake-up after the delay from now to a wall-clock moment, measured once when it is scheduled
// and then served on a scheduler's own clock. With the Qt scheduler that clock is the monotonic
// one, which stands still while the computer sleeps: right for a display tick (the menu-bar
// countdown), wrong for a timer's end. Tests hand in a ManualScheduler as both the scheduler and
// the clock and move virtual time.
#include "platform/timers/timer_scheduling.h"
#include "support/clock.h"
#include "support/scheduler.h"

#include <memory>

namespace vl::platform {

class MonotonicTickScheduler final : public TimerScheduling {
public:
    // The Qt scheduler and the system clock.
    MonotonicTickScheduler();
    // Neither is owned; both outlive the scheduler and its actions.
    MonotonicTickScheduler(support::Scheduler& scheduler, const support::Clock& clock);
    ~MonotonicTickScheduler() override;

    std::unique_ptr<TimerScheduledAction> schedule(const QDateTime& date, std::function<void()> handler) override;

private:
    std::unique_ptr<support::Scheduler> m_ownScheduler;
    std::unique_ptr<support::Clock> m_ownClock;
    support::Scheduler* m_scheduler = nullptr;
    const support::Clock* m_clock = nullptr;
};

} // namespace vl::platform
