#pragma once

// The Keystrokes capability: while it is on it holds the shared key display as "keystrokes" with
// the configuration of its eight preferences, so that pressed shortcuts (or every key) and, when
// asked, clicks show on screen. The keys can be hidden and shown again without turning the
// capability off: the palette action and the optional global shortcut (both with a short notice),
// the checkable menu-bar entry (silently) and the "Show keystrokes" setting. Hiding through this
// module hides every holder of the display, a recording's too.
//
// Main thread only. Every callback the module hands out holds it weakly.
#include "framework/capability_module.h"
#include "framework/menu_bar_status.h"
#include "framework/notices/notch_notice_presenting.h"
#include "capabilities/keystrokes/model/key_display_configuration.h"
#include "core/settings_section.h"

#include <QObject>

#include <functional>
#include <optional>

namespace vl::keystrokes {

class KeyDisplay;

class KeystrokesModule final : public QObject, public app::CapabilityModule {
    Q_OBJECT
public:
    using PreferenceValue = core::PluginPreference::Value;

    struct Environment {
        // The one key display, shared with recordings (not owned; outlives the module).
        KeyDisplay* display = nullptr;
        // The current value of one of the capability's preferences, by key; and storing one.
        std::function<PreferenceValue(const QString& key)> preference;
        std::function<void(const QString& key, const PreferenceValue& value)> setPreference;
        // Where the module files its menu-bar entry (not owned); none: no entry.
        app::MenuBarStatus* menuBarStatus = nullptr;
        // Shows the confirmation notices (not owned); none: no notices.
        app::NotchNoticePresenting* notices = nullptr;
        // Opens the settings window at a section.
        std::function<void(const core::SettingsSection&)> openSettings;
        // Makes the settings page; none: the standard page of the plugin's preferences.
        std::function<QWidget*()> settingsPage;
        // Whether secure input is on now (a password field has the keyboard).
        std::function<bool()> secureInput = [] { return false; };
    };

    static constexpr const char* ownerID = "keystrokes";

    explicit KeystrokesModule(Environment environment, QObject* parent = nullptr);
    ~KeystrokesModule() override;

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    app::CapabilityPresentation presentation() const override { return {m_environment.settingsPage}; }
    void apply(const app::CapabilityContext& context) override;
    void didTurnOn(const app::CapabilityContext& context) override;
    void turnOff(const app::CapabilityContext& context) override;
    // At start and whenever the program becomes active: a monitor that could not start before
    // (no permission then) gets another chance.
    void refresh(const app::CapabilityContext& context) override;
    int settingsBadgeCount(const app::CapabilityContext& context) override;
    void perform(const core::PluginAction& action, const app::CapabilityContext& context) override;
    std::optional<QString> actionTitle(const core::PluginAction& action, const app::CapabilityContext& context) override;
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext& context) override;

    // The display configuration of the current preference values.
    KeyDisplayConfiguration configuration() const;
    // Re-reads the preferences; `force` rewrites the hidden flag of every holder.
    void applyShowing(bool force);
    // Shows the keys when they are hidden and hides them when they show.
    void toggle(bool announce);
    void setShowing(bool show, bool announce);
    void updateMenuBar();
    // The preferences changed (the settings page): the display follows them.
    void preferencesChanged() { applyShowing(false); }

    // Some holder of the display is visible and the display listens to the keyboard.
    bool keysAreShowing() const;
    // The one key display the module holds.
    KeyDisplay& display() const { return *m_environment.display; }
    bool isOn() const { return m_isOn; }
    std::optional<bool> appliedShowing() const { return m_appliedShowing; }

private:
    bool showingPreference() const;
    bool togglePreference(const QString& key) const;
    QString choicePreference(const QString& key) const;
    void release();
    void removeMenuBarPart();

    Environment m_environment;
    core::CapabilityDescriptor m_descriptor;
    bool m_isOn = false;
    std::optional<bool> m_appliedShowing;
};

} // namespace vl::keystrokes
