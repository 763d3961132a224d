#pragma once

// What the menu bar shows of running timers: the countdown of the one that ends soonest beside
// the status icon ("1:02 +2"), the words a screen reader speaks for it, and when that countdown
// next changes. Pure functions of the timers in display order and the current time.
#include "capabilities/timers/timer_item.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vl::timers {

// The name a timer goes by in alarms and menus: its own, else its length and " timer".
QString timerDisplayName(const TimerItem& item);

// A whole number of seconds in words with every unit written out: "1 hour, 2 minutes, 5 seconds",
// "1 minute", "0 seconds".
QString spokenDuration(double seconds);

struct CountdownTexts {
    std::optional<QString> title;
    std::optional<QString> spokenTitle;
    friend bool operator==(const CountdownTexts&, const CountdownTexts&) = default;
};

// From the timers in display order: none without a running timer.
CountdownTexts countdownTexts(const std::vector<TimerItem>& ordered, const QDateTime& now);

// When the soonest running timer's countdown (rounded up to whole seconds) next changes, plus
// 10 ms; none without a running timer.
std::optional<QDateTime> nextCountdownRefresh(const std::vector<TimerItem>& ordered, const QDateTime& now);

} // namespace vl::timers
