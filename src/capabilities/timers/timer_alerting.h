#pragma once

// What the Timers module hands over when timers end: one alarm to show, announce and (when it
// rings) sound until it is stopped. SystemTimerAlerts is the application's; InertTimerAlerts does
// nothing.
#include "capabilities/timers/timer_alarm.h"

#include <functional>

namespace vl::timers {

class TimerAlerting {
public:
    virtual ~TimerAlerting() = default;
    // Shows the alarm; a second call replaces the shown one. The actions belong to the card.
    virtual void raise(const TimerAlarm& alarm, std::function<void()> onStop, std::function<void()> onRepeat) = 0;
    // Takes the alarm down and silences it. Safe at any time.
    virtual void stop() = 0;
};

class InertTimerAlerts final : public TimerAlerting {
public:
    void raise(const TimerAlarm&, std::function<void()>, std::function<void()>) override {}
    void stop() override {}
};

} // namespace vl::timers
