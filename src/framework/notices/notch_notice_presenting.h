#pragma once

// The five faces of the one notice presenter (NotchNotices) through which other components hold
// it: showing a notice, taking down a notice shown for an unbounded time, claiming the notch,
// waiting for it, and showing a shortcut-coach hint.
//
// Header-only on purpose: capability modules live in libraries below the application shell and
// hold the presenter through these without linking it.
#include "platform/ui/system_color.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vl::app {

class NotchNoticePresenting {
public:
    virtual ~NotchNoticePresenting() = default;

    // Shows a notice at the top centre of the main screen: the message, and on its right the keys
    // of `shortcut` (when it parses as a shortcut) or else the symbol in `tint`. Without a
    // duration a green notice (noticeGreen()) stays 1.6 seconds and any other 3 seconds; an
    // infinite duration stays until dismissed or replaced. The notice's number, or none when
    // nothing was shown (the notch is claimed, or there is no screen): then the notice is
    // dropped, not queued.
    virtual std::optional<qint64> notify(const QString& message, const QString& systemImage, const QColor& tint,
                                         const std::optional<QString>& shortcut = std::nullopt,
                                         std::optional<double> durationSeconds = std::nullopt) = 0;

    // The tint of a success notice, which stays shorter.
    static QColor noticeGreen() { return platform::systemColor(platform::SystemColor::green, true); }
    static bool isNoticeGreen(const QColor& tint)
    {
        return tint == platform::systemColor(platform::SystemColor::green, true)
            || tint == platform::systemColor(platform::SystemColor::green, false);
    }
};

// For callers that show a notice for an unbounded time: they keep the number notify() returned
// and dismiss only while it is still the one shown, so they never take down somebody else's.
class TimedNoticePresenting {
public:
    virtual ~TimedNoticePresenting() = default;
    virtual std::optional<qint64> shownNotice() const = 0;
    virtual bool isShowingCoach() const = 0;
    // Takes whatever is shown down at once.
    virtual void dismiss() = 0;
};

// A component that draws in the notch itself (the dictation indicator) claims it; while it is
// claimed no notice shows. The owner is held weakly: when it is destroyed the notch is free again
// and everything that waited for it is shown.
class NotchClaiming {
public:
    virtual ~NotchClaiming() = default;
    virtual void claimNotch(QObject* owner) = 0;
    // Only the owner's release frees the notch.
    virtual void releaseNotch(QObject* owner) = 0;
    virtual bool isNotchClaimed() const = 0;
};

// Notices that must not be lost wait for the notch: the action runs now when the notch is free,
// or when it is released. One entry per source waits; a newer one replaces the older.
class NotchWaiting {
public:
    using Run = std::function<void(double secondsWaited)>;
    virtual ~NotchWaiting() = default;
    virtual void waitForNotch(const QString& source, Run run) = 0;
};

// One shortcut-coach hint: the action done with the mouse, the application it was done in (its
// localized name), the shortcut's keycap labels and the text read out by accessibility.
struct NotchCoachPresentation {
    QString action;
    QString application;
    QStringList keys;
    QString announcement;
    friend bool operator==(const NotchCoachPresentation&, const NotchCoachPresentation&) = default;
};

class CoachTipPresenting {
public:
    virtual ~CoachTipPresenting() = default;
    // Shows the hint unless the notch is claimed or there is no screen.
    virtual void showCoachTip(const NotchCoachPresentation& presentation, double durationSeconds) = 0;
    virtual bool isShowingCoach() const = 0;
    virtual void dismiss() = 0;
};

} // namespace vl::app
