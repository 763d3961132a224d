#pragma once

// The Shortcut Coach as the capability framework sees it: it starts and stops the detector as the
// capability is turned on and off, records every detected event in the history and shows it as a
// hint beside the notch for 4 seconds, and provides the Hotkeys tab and the settings page.
//
// Main thread only.
#include "capabilities/coach/detection/manual_action_detector.h"
#include "capabilities/coach/history/shortcut_coach_history.h"
#include "capabilities/coach/shortcut_coach_status.h"
#include "capabilities/coach/tab/shortcut_coach_tab_content.h"

#include "framework/capability_module.h"
#include "framework/notices/notch_notice_presenting.h"

#include <memory>

namespace vl::coach {

class ShortcutCoachModule final : public app::CapabilityModule {
public:
    static constexpr double hintSeconds = 4;

    struct Environment {
        std::shared_ptr<ManualActionDetector> detector;
        std::shared_ptr<ShortcutCoachHistory> history;
        // Whether the Shortcut Coach is among the stored enabled capabilities.
        std::function<bool()> isOn;
        app::CoachTipPresenting* coachTips = nullptr;
        // Makes the settings page for the module; none: the page is not offered.
        std::function<QWidget*(ShortcutCoachModule&)> settingsPage;
        // The desktop-wide accessibility switch; none counts as on.
        std::function<bool()> accessibilityEnabled;
    };

    // What the coach says while the desktop's accessibility switch is off.
    static QString accessibilitySwitchOffText();

    explicit ShortcutCoachModule(Environment environment);
    ~ShortcutCoachModule() override;

    // The hint of an event: its action, application and keycaps, and what a screen reader says.
    static app::NotchCoachPresentation presentation(const shortcuts::CoachingEvent& event);

    // The detector's entry point: the event is handled later on the main thread, never inside the
    // detector's own callback.
    void receive(const shortcuts::CoachingEvent& event);
    void handle(const shortcuts::CoachingEvent& event);
    // Shows the example event as a hint, without recording it.
    void sendTestSuggestion();

    ShortcutCoachStatus& status() { return m_status; }
    ManualActionDetector& detector() const { return *m_environment.detector; }
    ShortcutCoachHistory& history() const { return *m_environment.history; }
    bool isOn() const { return m_environment.isOn && m_environment.isOn(); }

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    app::CapabilityPresentation presentation() const override;
    void apply(const app::CapabilityContext& context) override;
    void turnOff(const app::CapabilityContext& context) override;
    void refresh(const app::CapabilityContext& context) override;
    int settingsBadgeCount(const app::CapabilityContext& context) override;
    app::CapabilityTabContent* tabContent() const override { return m_tab.get(); }
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext& context) override;

private:
    void refreshStatus();

    core::CapabilityDescriptor m_descriptor;
    Environment m_environment;
    ShortcutCoachStatus m_status;
    std::unique_ptr<ShortcutCoachTabContent> m_tab;
    std::shared_ptr<ShortcutCoachModule*> m_self;
};

} // namespace vl::coach
