#pragma once

// The application's timer alarm: a floating card centred at the top of the main screen (below the
// desktop's top panel) with Stop and, for one timer, Repeat; a spoken announcement for screen
// readers; and for a ringing alarm the alarm sound, restarted every 2.5 seconds until stopped.
//
// The area at the top centre has one owner at a time (the notch notices). While another feature
// holds it, the card still shows at once, but the announcement waits for the notch and no sound
// plays: ring firings while it is held are skipped, and whoever claims it cuts a playing sound off
// (the composition root points the presenter's onClaim at stopSound()).
//
// One instance per process, made by the composition root. Main thread only.
#include "framework/notices/notch_notice_presenting.h"
#include "capabilities/timers/timer_alerting.h"
#include "support/scheduler.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <optional>

class QWidget;

namespace vl::platform {
class AccessibilityAnnouncer;
}

namespace vl::timers {

class TimerAlarmCard;

class SystemTimerAlerts final : public QObject, public TimerAlerting {
    Q_OBJECT
public:
    struct Environment {
        // The notch presenter as owner and as queue (not owned; both may be the same object).
        app::NotchClaiming* notch = nullptr;
        app::NotchWaiting* notchQueue = nullptr;
        // Drives the ring loop (not owned).
        support::Scheduler* scheduler = nullptr;
        // Plays the alarm sound once from its start; stops it. Empty: silent.
        std::function<void()> playSound;
        std::function<void()> stopSound;
        bool presentsCard = true;
        // None: the shared announcer.
        platform::AccessibilityAnnouncer* announcer = nullptr;
        // The main screen's area without the desktop's panels; none when there is no screen.
        std::function<std::optional<QRect>()> mainScreenArea;
    };

    static constexpr auto ringInterval = std::chrono::milliseconds(2500);
    // Read after the alarm's own two sentences.
    static QString stopHint() { return QStringLiteral("Click Stop, or open Timers, to stop it."); }

    explicit SystemTimerAlerts(Environment environment, QObject* parent = nullptr);
    ~SystemTimerAlerts() override;

    void raise(const TimerAlarm& alarm, std::function<void()> onStop, std::function<void()> onRepeat) override;
    void stop() override;

    // Cuts the sound off without taking the alarm down (the notch was claimed).
    void stopSound();

    bool isRaised() const { return m_isRaised; }
    bool isRinging() const { return m_isRinging; }
    // The card's panel (object name "timerAlarm"), made on the first card and kept.
    QWidget* panel() const { return m_panel; }
    // The card on the panel now; none while no alarm is shown.
    TimerAlarmCard* card() const;

private:
    void showCard(const TimerAlarm& alarm, std::function<void()> onStop, std::function<void()> onRepeat);
    void makePanel();
    void announceAlarm(const QString& title, const QString& detail, bool rings);
    void ring();
    void scheduleRing();
    void playSound();
    bool isNotchHeld() const { return m_environment.notch && m_environment.notch->isNotchClaimed(); }

    Environment m_environment;
    QPointer<QWidget> m_panel;
    support::ScheduledCall m_ringing;
    bool m_isRaised = false;
    bool m_isRinging = false;
};

} // namespace vl::timers
