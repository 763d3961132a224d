#pragma once

// One alarm as the Timers module composes it. Two alarms are equal when all four fields are, which
// keeps the same alarm from being raised twice.
#include <QString>

namespace vl::timers {

struct TimerAlarm {
    QString title;   // first line of the card, first sentence spoken
    QString detail;  // second line, second sentence
    bool rings = false;     // sounds until stopped; the bell moves
    bool canRepeat = false; // the card offers "Repeat"
    friend bool operator==(const TimerAlarm&, const TimerAlarm&) = default;
};

} // namespace vl::timers
