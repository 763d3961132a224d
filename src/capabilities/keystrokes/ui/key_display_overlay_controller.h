#pragma once

// The presenter of the key display: one overlay panel per screen that has something to show,
// each exactly as large as its screen, all drawing one shared content (KeyDisplayOverlayState).
//
// A panel is made the first time its screen is targeted and brought to the front then; it is
// ordered out, not closed, when its screen stops being a target (0.2 s later after an animated
// change, so that its lines can fade; at once otherwise), and brought back by the next targeting;
// it is re-framed when its screen's geometry changes and closed when its screen goes away or on
// hide(). A panel is made again when a compositing manager comes or goes and its window no longer
// fits. The list of shown panels is reported through onWindowsChange whenever it changes.
//
// Main thread only.
#include "capabilities/keystrokes/ui/key_display_overlay_state.h"
#include "capabilities/keystrokes/ui/key_display_overlay_window.h"
#include "capabilities/keystrokes/ui/overlay_content.h"
#include "support/clock.h"
#include "support/scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace vl::platform {
class OverlayWindowSystem;
}

namespace vl::keystrokes {

class KeyDisplayOverlayController final : public QObject {
    Q_OBJECT
public:
    static constexpr auto takeDownDelay = std::chrono::milliseconds(200);

    struct Environment {
        platform::OverlayWindowSystem* windows = nullptr; // not owned
        support::Scheduler* scheduler = nullptr;          // take-downs and animation frames (not owned)
        const support::Clock* clock = nullptr;            // animation progress (not owned)
        // The current screens in the desktop's order.
        std::function<std::vector<OverlayScreen>()> screens;
        // The desktop asks for less motion; none: the window system's answer.
        std::function<bool()> reduceMotion;
        // Observe the desktop's screens and sync the panels when they change (off in tests, which
        // call screenParametersChanged themselves).
        bool observesScreens = true;
    };

    struct Panel {
        OverlayScreen screen;
        std::unique_ptr<KeyDisplayOverlayWindow> window;
    };

    explicit KeyDisplayOverlayController(Environment environment, QObject* parent = nullptr);
    ~KeyDisplayOverlayController() override;

    // The shown panels' windows, in screen order.
    QList<QWidget*> overlayWindows() const;
    std::function<void()> onWindowsChange;
    // Draws `content` on the displays it targets. `animated` asks for the short transition (left
    // out while motion is reduced).
    void show(const OverlayContent& content, bool animated);
    // Takes every panel down and closes it.
    void hide();
    // The desktop's screens changed: drop panels of screens that went, re-frame the others.
    void screenParametersChanged();
    // A compositing manager came or went (DesktopCompositing, to which the controller listens):
    // each panel whose translucency no longer fits the window system's answer is made again, and
    // a shown one is brought to the front in its stead.
    void compositingChanged();

    // The displays of `screens` on which `content` is drawn: while windows are kept on screen the
    // configured displays (all when none are); otherwise, with lines, the configured displays or
    // else the display under the pointer, plus the screens the clicks happened on (when allowed).
    static std::set<quint32> targetDisplays(const OverlayContent& content, const std::vector<OverlayScreen>& screens);

    KeyDisplayOverlayState& state() { return m_state; }
    const std::map<quint32, Panel>& panels() const { return m_panels; }
    const std::vector<quint32>& onScreen() const { return m_onScreen; }
    bool hasPendingTakeDown() const { return m_pendingTakeDown.isPending(); }
    bool isObservingScreens() const { return m_observing; }

private:
    void syncPanels(bool animated);
    KeyDisplayOverlayWindow* placePanel(const OverlayScreen& screen);
    KeyDisplayOverlayView* makeView(const OverlayScreen& screen, const KeyDisplayOverlayWindow& window);
    void takeDown();
    void closePanel(Panel& panel);
    void observeScreens();
    bool reducesMotion() const;

    Environment m_environment;
    KeyDisplayOverlayState m_state;
    std::map<quint32, Panel> m_panels;
    std::vector<quint32> m_onScreen;
    bool m_observing = false;
    std::vector<QMetaObject::Connection> m_screenConnections;
    support::ScheduledCall m_pendingTakeDown;
};

} // namespace vl::keystrokes
