#pragma once

// Wake-ups at a moment on the wall clock, honoured through sleep and changes of the system time.
// A Qt timer follows the monotonic clock, which stops while the computer sleeps, so a timer's end
// would come late by the length of the sleep. Each wake-up here is a timerfd on CLOCK_REALTIME
// armed with an absolute deadline: the kernel fires it as soon as the wall clock passes the
// deadline, after a resume too. It is armed with TFD_TIMER_CANCEL_ON_SET, so when somebody sets
// the system time the wait is cancelled and armed again for the same moment (which may now lie in
// the past, and then fires at once). A QSocketNotifier on the main thread watches the descriptor.
#include "platform/timers/timer_scheduling.h"

namespace vl::platform {

class WallClockTimerScheduler final : public TimerScheduling {
public:
    // Falls back to a Qt timer for the remaining delay when no timerfd can be made (logged).
    std::unique_ptr<TimerScheduledAction> schedule(const QDateTime& date, std::function<void()> handler) override;
};

} // namespace vl::platform
