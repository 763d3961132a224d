#pragma once

// The recording controls of a take: the floating control bar, shown on the display of the recorded
// region under the pointer while the take is starting, running or paused and hidden in every other
// phase (the bar keeps the user's position per display); the tray's part while the take runs (the
// timer as its head, Stop Recording, Pause or Resume Recording); and the four recording shortcuts,
// registered as transient hot keys only while the take runs or pauses. Main thread only.
#include "core/capability_shortcut.h"
#include "core/shortcut_binding.h"
#include "framework/menu_bar_status.h"
#include "recording/control/control_bar_model.h"
#include "recording/control/control_bar_placement.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <map>
#include <memory>

namespace vl::app {
struct CapabilityContext;
}
namespace vl::foundation {
class GlobalShortcutCoordinator;
}

namespace vl::recording {

class ControlBarView;

class RecordingControls final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        platform::UserDefaults* defaults = nullptr;
        support::Scheduler* scheduler = nullptr;
        // The connected screens now; the visible frame of a display (its work area), y-up.
        std::function<RecordingScreenLayout()> screens;
        std::function<QRectF(const RecordingScreen&)> visibleFrame;
        bool ordersPanelIn = true;
        // The pointer now, y-up; none puts the bar on the first recorded region's display.
        std::function<QPointF()> pointer;
        // The tray's status; none shows no tray part.
        app::CapabilityMenuBarStatus menuBar;
    };

    // The recording shortcuts held while a take runs, in the order they are registered.
    static constexpr std::array<core::CapabilityShortcut, 4> shortcuts{
        core::CapabilityShortcut::screencastPause, core::CapabilityShortcut::screencastStop,
        core::CapabilityShortcut::screencastDiscard, core::CapabilityShortcut::screencastDraw};

    RecordingControls(RecordingController& controller, Environment environment, QObject* parent = nullptr);
    ~RecordingControls() override;

    ControlBarModel& model() const { return *m_model; }
    QWidget* panel() const { return m_panel; }
    ControlBarView* view() const { return m_view; }
    bool isShown() const { return m_isShown; }
    // The bar's frame in global y-up points while shown.
    std::optional<QRectF> barFrame() const;

    void updateBar(const RecordingPhase& phase);
    void togglePause();
    void stopFromBar();

    // Reads the shortcut bindings, the coordinator and whether ScreenGrabs is on from a capability
    // context (one scoped to ScreenGrabs), then re-applies the shortcuts and the tray part.
    void refreshBindings(const app::CapabilityContext& context);
    // Recording was switched off: no shortcut stays registered and the tray part goes.
    void disable();
    void performShortcut(core::CapabilityShortcut shortcut);
    // The tray's entries for the take now.
    std::vector<app::MenuBarItem> menuBarItems();
    bool isEnabled() const { return m_isEnabled; }
    // The display a region's bar goes on: the screen with its number, else the screen holding its
    // middle, else the region itself.
    ControlBarDisplay screenForRegion(const RecordingChoice::Region& region) const;

    // The screens changed (one shrank, went or came): a shown bar that no longer lies wholly
    // on a screen's work area is brought back inside it.
    void keepBarOnScreen();
    // The drawing toggle came or went (the draw button with it): a shown bar takes its new size
    // about its horizontal centre, its bottom edge kept, clamped into its display's visible frame.
    void refitBar();

private:
    void show();
    void hide();
    void rememberPlace();
    // The panel's size for the view as it is now.
    QSizeF fittingSize();
    std::optional<ControlBarDisplay> barDisplayForTake() const;
    // Every screen of the layout with the part of it a bar may cover.
    QList<ControlBarDisplay> barDisplays(const RecordingScreenLayout& layout) const;
    void updateShortcuts();
    void updateMenuBar();

    RecordingController& m_controller;
    Environment m_env;
    std::unique_ptr<ControlBarModel> m_model;
    ControlBarPlacement m_placement;
    QPointer<QWidget> m_panel;
    QPointer<ControlBarView> m_view;
    QTimer m_tick;
    bool m_isShown = false;
    // The bar's frame (y-up) as it last placed it or the user left it.
    std::optional<QRectF> m_frame;
    bool m_hasDrawingToggle = false;
    QPointer<foundation::GlobalShortcutCoordinator> m_coordinator;
    core::Capability m_owner = core::Capability::screenshotTools;
    std::map<core::CapabilityShortcut, core::ShortcutBinding> m_bindings;
    bool m_isEnabled = false;
};

} // namespace vl::recording
