#pragma once

// The one presenter of short notices at the top centre of the main screen, and of the shortcut
// coach's hints: one frameless panel that stays on top, lets every click through and never takes
// the focus; one notice at a time (a new one replaces the old at once); a timed 0.3 second
// fade-out; and a spoken announcement of each notice for assistive technology.
//
// A component that draws in the notch itself claims it; while it is claimed nothing shows, and
// notices that must not be lost wait on a keyed list until the owner releases the notch. When the
// owner is destroyed without releasing, the notch is released for it, so nothing stays filed for
// good.
//
// One shared instance per process (shared()); tests make their own with a manual scheduler.
// Main thread only.
#include "framework/notices/notch_notice_geometry.h"
#include "framework/notices/notch_notice_presenting.h"
#include "framework/notices/notch_notice_view.h"
#include "support/clock.h"
#include "support/scheduler.h"

#include <QDateTime>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::platform {
class AccessibilityAnnouncer;
}

namespace vl::app {

class NotchNotices final : public QObject,
                           public NotchNoticePresenting,
                           public TimedNoticePresenting,
                           public NotchClaiming,
                           public NotchWaiting,
                           public CoachTipPresenting {
    Q_OBJECT
public:
    struct Environment {
        support::Scheduler* scheduler = nullptr; // timed hides, fades and view animation (not owned)
        const support::Clock* clock = nullptr;   // the "since" of waiting entries (not owned)
        // The main screen; none when there is none.
        std::function<std::optional<NotchScreen>()> mainScreen = [] { return NotchScreen::main(); };
        // The desktop's reduce-motion setting.
        std::function<bool()> reduceMotion = [] { return false; };
        // The icon of the first running application with that localized name; a null icon when
        // none runs.
        std::function<QIcon(const QString& applicationName)> applicationIcon = [](const QString&) { return QIcon(); };
        // None: the shared announcer.
        platform::AccessibilityAnnouncer* announcer = nullptr;
    };

    // The shared instance, made on first use with the Qt scheduler and the system clock.
    static NotchNotices& shared();

    explicit NotchNotices(Environment environment, QObject* parent = nullptr);
    ~NotchNotices() override;

    // Run whenever a component claims the notch.
    std::function<void()> onClaim;
    // Builds the coach's own hint view (installed by the shortcut coach). Without it a hint is
    // shown as a notice view of the action and its keys.
    std::function<QWidget*(const NotchCoachPresentation& presentation, const QIcon& icon, double notchWidth,
                           double height)>
        makeCoachView;

    // ---- NotchNoticePresenting ---------------------------------------------------------------
    std::optional<qint64> notify(const QString& message, const QString& systemImage, const QColor& tint,
                                 const std::optional<QString>& shortcut = std::nullopt,
                                 std::optional<double> durationSeconds = std::nullopt) override;

    // Shows a view the caller built (with the same geometry rules), whatever the notch owner says;
    // the panel takes ownership of the view. A duration that is not finite shows it until it is
    // dismissed or replaced.
    void showNotice(QWidget* view, const NotchScreen& screen, const QString& announcement, double durationSeconds);
    void showCoach(QWidget* view, const NotchScreen& screen, const QString& announcement, double durationSeconds);

    // ---- TimedNoticePresenting / CoachTipPresenting ------------------------------------------
    std::optional<qint64> shownNotice() const override { return m_shownNotice; }
    bool isShowingCoach() const override { return m_isShowingCoach; }
    void dismiss() override;
    void showCoachTip(const NotchCoachPresentation& presentation, double durationSeconds) override;

    // ---- NotchClaiming / NotchWaiting ------------------------------------------------------
    void claimNotch(QObject* owner) override;
    void releaseNotch(QObject* owner) override;
    bool isNotchClaimed() const override { return !m_notchOwner.isNull(); }
    void waitForNotch(const QString& source, Run run) override;

    // What views that animate themselves run on: the scheduler, and whether motion is reduced
    // (the desktop's setting, or no compositor: a panel cut to its drawing shows its last state).
    support::Scheduler* scheduler() const { return m_environment.scheduler; }
    bool reducesMotion() const;

    // How many notices and hints have been shown; never decreases.
    qint64 noticesShown() const { return m_noticesShown; }
    // The sources waiting for the notch, in filing order.
    QStringList waitingSources() const;
    // The panel, made on the first show (its object name is "paletteHUD"); none before.
    QWidget* panel() const { return m_panel; }
    // The view on the panel now; none when hidden.
    QWidget* shownView() const;
    // Whether a timed hide or a fade is pending.
    bool hasPendingHide() const { return m_hideWork.isPending(); }
    bool isFading() const { return m_fadeStep.isPending(); }

    // Width of each wing: the larger of the message width rounded up and the right-hand content
    // (25 per keycap, 20 for a symbol), plus 32.
    static double wingWidth(double messageWidth, qsizetype keyCount);
    // Seconds a notice stays when its caller gave none: 1.6 for the green tint, else 3.
    static double defaultDuration(const QColor& tint) { return isNoticeGreen(tint) ? 1.6 : 3.0; }

    static constexpr auto fadeDuration = std::chrono::milliseconds(300);

private:
    struct Waiting {
        QString source;
        QDateTime since;
        Run run;
    };

    void makePanelIfNeeded();
    void show(QWidget* view, const NotchScreen& screen, const QString& announcement, double durationSeconds);
    void fadeStep(int step);
    void finishFade();
    void clearPanel();
    void ownerDestroyed(QObject* owner);
    void runWaiting();
    QDateTime now() const;

    Environment m_environment;
    QPointer<QWidget> m_panel;
    support::ScheduledCall m_hideWork;
    support::ScheduledCall m_fadeStep;
    bool m_isShowingCoach = false;
    qint64 m_noticesShown = 0;
    std::optional<qint64> m_shownNotice;
    QPointer<QObject> m_notchOwner;
    QMetaObject::Connection m_ownerWatch;
    std::vector<Waiting> m_waitingForNotch;
};

} // namespace vl::app
