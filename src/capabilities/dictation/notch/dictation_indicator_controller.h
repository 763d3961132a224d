#pragma once

// The dictation indicator: a small black shape at the top centre of the primary screen that shows
// what the dictation engine does. It owns the state the view draws and the overlay window that
// carries it, shows and hides that window for each phase, keeps a failure up for a fixed time,
// announces phase changes to assistive technology and claims the notch from the notice presenter
// while it is on screen.
//
// Main thread only. The timed hide holds the controller weakly.
#include "capabilities/dictation/notch/dictation_notch_state.h"
#include "framework/notices/notch_notice_geometry.h"
#include "support/clock.h"
#include "support/scheduler.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

namespace vl::platform {
class OverlayWindowSystem;
}
namespace vl::app {
class NotchClaiming;
}

namespace vl::dictation {

class DictationNotchView;

class DictationIndicatorController final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        support::Scheduler* scheduler = nullptr;   // the timed hide, the view's frames and ticks (not owned)
        support::Clock* clock = nullptr;           // the animations' time; none: the scheduler's (not owned)
        app::NotchClaiming* notch = nullptr;       // the notice presenter (not owned)
        platform::OverlayWindowSystem* windows = nullptr; // the overlay window's behaviour (not owned)
        // The primary screen; none without a screen.
        std::function<std::optional<app::NotchScreen>()> mainScreen = [] { return app::NotchScreen::main(); };
        std::function<void(const QString&)> announce;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        std::chrono::milliseconds failureDisplayDuration{5000};
    };

    explicit DictationIndicatorController(Environment environment, QObject* parent = nullptr);
    ~DictationIndicatorController() override;

    // The one entry for phase changes.
    void show(const speech::DictationPhase& phase);

    const std::optional<QString>& finishShortcut() const { return m_state.finishShortcut(); }
    // Lays the window out again when the name changed while it is on screen.
    void setFinishShortcut(const std::optional<QString>& name);
    const std::optional<QString>& cancelShortcut() const { return m_state.cancelShortcut(); }
    void setCancelShortcut(const std::optional<QString>& name);

    DictationNotchState& state() { return m_state; }
    const DictationNotchState& state() const { return m_state; }
    // The overlay window; none before the first phase other than idle.
    DictationNotchView* panel() const;
    bool isPanelVisible() const;
    bool hasPendingHide() const { return m_hideTask.isPending(); }
    const std::optional<QRect>& panelFrame() const { return m_panelFrame; }
    // A compositing manager came or went (DesktopCompositing, to which the controller listens):
    // a panel whose translucency no longer fits the window system's answer is made again, and
    // shown again when it showed.
    void compositingChanged();

private:
    void layoutPanel();
    void makePanel();
    void hidePanel();

    Environment m_environment;
    DictationNotchState m_state;
    QPointer<DictationNotchView> m_panel;
    support::ScheduledCall m_hideTask;
    std::optional<QRect> m_panelFrame;
};

} // namespace vl::dictation
