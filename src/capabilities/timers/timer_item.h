#pragma once

// One countdown timer as every part of Timers sees it: its identity, optional name, full length
// and where the countdown stands (running towards a wall-clock end, paused with time left, or
// finished at its end). A running timer's remaining time is derived from its end, never stored.
// Also the three texts every timer view uses: a length ("1 hr 30 min"), a countdown clock
// ("1:05") and when a timer finished ("at 10:42").
#include "support/coding.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <variant>

namespace vl::timers {

struct TimerItem {
    struct Running {
        QDateTime endsAt;
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Paused {
        double remaining = 0; // seconds
        friend bool operator==(const Paused&, const Paused&) = default;
    };
    struct Finished {
        // The end the timer ran towards, not the moment the end was noticed.
        QDateTime at;
        // The user has acknowledged the finish.
        bool seen = false;
        friend bool operator==(const Finished&, const Finished&) = default;
    };
    using State = std::variant<Running, Paused, Finished>;

    QUuid id;
    std::optional<QString> name;
    double duration = 0; // seconds
    State state;

    friend bool operator==(const TimerItem&, const TimerItem&) = default;

    bool isRunning() const { return std::holds_alternative<Running>(state); }
    bool isPaused() const { return std::holds_alternative<Paused>(state); }
    bool isFinished() const { return std::holds_alternative<Finished>(state); }

    // Running pauses with what is left (0 once past its end); paused runs on from now; finished
    // stays as it is.
    void togglePause(const QDateTime& now);

    // "1 hr 1 min 1 sec"; "0 sec" for nothing (rounded half away from zero first).
    static QString durationText(double seconds);
    // "0:05", "59:59", "1:00:00" (rounded up to whole seconds). Callers pass 0 or more.
    static QString countdownText(double seconds);
    // "at 10:42" the same day, "yesterday at 22:10", else "on 12 Dec 2026 at 09:00", in the
    // given time zone and locale (the user's by default).
    static QString finishedText(const QDateTime& date, const QDateTime& now,
                                const QTimeZone& zone = QTimeZone::systemTimeZone(),
                                const QLocale& locale = QLocale());

    QJsonValue toJson() const;
    static TimerItem decode(const support::Decoder& decoder);
};

QJsonValue encodeTimerState(const TimerItem::State& state);
TimerItem::State decodeTimerState(const support::Decoder& decoder);

// Seconds from `from` to `to` (negative when `to` is earlier), to the millisecond.
double secondsBetween(const QDateTime& from, const QDateTime& to);
// `date` moved by a number of seconds, to the millisecond.
QDateTime addingSeconds(const QDateTime& date, double seconds);

} // namespace vl::timers
