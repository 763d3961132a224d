#pragma once

// The application-wide preferences that belong to no single plugin: Dock and app-switcher
// presence, the enabled capabilities, onboarding and set-up progress, the remembered state of the
// settings window, the Quick Search tabs' visibility and order, the Command-Space takeover, the
// crash-report switch, the app-switcher-on-every-display flag and the last launched version.
//
// Every value lives in the user defaults under a fixed key. The model reads them all once when it
// is built and writes each one back when it is assigned:
// - the Boolean flags and the last launched version are written on every assignment, also when
//   the value is unchanged (other processes and the settings sync read the keys, so an explicit
//   assignment always reaches the store);
// - the set-up progress and the last settings page are written only when they change;
// - the synchronised subset (Dock presence, enabled capabilities, hidden tabs, tab order) is
//   written on every assignment except while reload() re-reads it after a settings sync: writing
//   the values straight back would echo them to the sync as local edits.
// Lists of identifiers are written sorted ascending by plain text comparison, so the stored form
// does not depend on the order a set happens to yield.
//
// Observers (the …Changed signals) hear of an assignment only when the value really changed.
// Main thread only.
#include "core/capability.h"
#include "core/plugin_vocabulary.h"
#include "core/quick_search_tab.h"
#include "core/settings_section.h"
#include "foundation/setup_progress.h"

#include <QObject>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace vl::platform {
class UserDefaults;
}

namespace vl::foundation {

class ShellPreferences final : public QObject {
    Q_OBJECT

public:
    // Keys in the user defaults.
    static const QString showInDockAndSwitcherKey;              // "showInDockAndSwitcher"
    static const QString enabledCapabilitiesKey;                // "enabledCapabilities"
    static const QString didCompleteOnboardingKey;              // "didCompleteOnboarding"
    static const QString didFillSettingsWindowKey;              // "didFillSettingsWindow"
    static const QString setupProgressKey;                      // "setupProgress"
    static const QString hiddenTabsKey;                         // "quickSearchHiddenTabs"
    static const QString showsHotkeysTabKey;                    // "showsHotkeysTab"
    static const QString tabOrderKey;                           // "quickSearchTabOrder"
    static const QString takesCommandSpaceFromSpotlightOnLaunchKey; // "takesCommandSpaceFromSpotlightOnLaunch"
    static const QString foldsSettingsSidebarPluginsKey;        // "foldsSettingsSidebarPlugins"
    static const QString lastSettingsPageKey;                   // "lastSettingsPage"
    static const QString didRequestScreenRecordingKey;          // "didRequestScreenRecording"
    static const QString sendsCrashReportsKey;                  // "sendsCrashReports"
    static const QString didTurnOnAppSwitcherOnEveryDisplayKey; // "didTurnOnAppSwitcherOnEveryDisplay"
    static const QString lastLaunchedVersionKey;                // "lastLaunchedVersion"

    // Takes the enabled set as given (the launch migrations have normalised it) and reads every
    // other value from `defaults`. Writes nothing. The capability catalogue must be registered.
    ShellPreferences(platform::UserDefaults& defaults, std::set<core::Capability> enabledCapabilities,
                     core::PluginCompatibility compatibility, QObject* parent = nullptr);

    // ---- static readers, usable before any instance exists ---------------------------------
    // True once onboarding completed, or when a version was ever launched (an empty text counts).
    static bool isExistingUser(const platform::UserDefaults& defaults);
    // The known tabs listed as hidden; the Shortcut Coach tab is hidden unless "showsHotkeysTab"
    // is true, whatever the list says.
    static std::set<core::QuickSearchTab> readHiddenTabs(const platform::UserDefaults& defaults);
    // The saved order of known tabs without repeats, followed by the tabs it does not mention.
    static std::vector<core::QuickSearchTab> readTabOrder(const platform::UserDefaults& defaults);
    // True when the key is absent: crash reports are sent unless the user switched them off.
    static bool readSendsCrashReports(const platform::UserDefaults& defaults);
    static bool readShowInDockAndSwitcher(const platform::UserDefaults& defaults);

    platform::UserDefaults& defaults() const { return m_defaults; }
    core::PluginCompatibility compatibility() const { return m_compatibility; }
    bool isReloading() const { return m_isReloading; }

    // ---- properties ---------------------------------------------------------------------------
    bool showInDockAndSwitcher() const { return m_showInDockAndSwitcher; }
    void setShowInDockAndSwitcher(bool value);

    const std::set<core::Capability>& storedEnabledCapabilities() const { return m_storedEnabledCapabilities; }
    // Direct assignment, without normalising; see setEnabledCapabilities for the normalised form.
    void setStoredEnabledCapabilities(const std::set<core::Capability>& value);

    bool didCompleteOnboarding() const { return m_didCompleteOnboarding; }
    void setDidCompleteOnboarding(bool value);

    bool didFillSettingsWindow() const { return m_didFillSettingsWindow; }
    void setDidFillSettingsWindow(bool value);

    const SetupProgress& setupProgress() const { return m_setupProgress; }
    void setSetupProgress(const SetupProgress& value);

    const std::set<core::QuickSearchTab>& hiddenTabs() const { return m_hiddenTabs; }
    void setHiddenTabs(const std::set<core::QuickSearchTab>& value);

    const std::vector<core::QuickSearchTab>& tabOrder() const { return m_tabOrder; }
    void setTabOrder(const std::vector<core::QuickSearchTab>& value);

    bool takesCommandSpaceFromSpotlightOnLaunch() const { return m_takesCommandSpaceFromSpotlightOnLaunch; }
    void setTakesCommandSpaceFromSpotlightOnLaunch(bool value);

    bool foldsSettingsSidebarPlugins() const { return m_foldsSettingsSidebarPlugins; }
    void setFoldsSettingsSidebarPlugins(bool value);

    const std::optional<core::SettingsSection>& lastSettingsPage() const { return m_lastSettingsPage; }
    void setLastSettingsPage(const std::optional<core::SettingsSection>& value);

    bool didRequestScreenRecording() const { return m_didRequestScreenRecording; }
    void setDidRequestScreenRecording(bool value);

    bool sendsCrashReports() const { return m_sendsCrashReports; }
    void setSendsCrashReports(bool value);

    bool didTurnOnAppSwitcherOnEveryDisplay() const { return m_didTurnOnAppSwitcherOnEveryDisplay; }
    void setDidTurnOnAppSwitcherOnEveryDisplay(bool value);

    const std::optional<QString>& lastLaunchedVersion() const { return m_lastLaunchedVersion; }
    void setLastLaunchedVersion(const std::optional<QString>& value);

    // ---- operations -----------------------------------------------------------------------------
    // Turns one capability on or off through setEnabledCapabilities.
    void setEnabled(core::Capability capability, bool on);
    // Adds the always-on capabilities, keeps those this system can run, and assigns the result
    // (written even when unchanged, so turning off an always-on capability still writes the set).
    void setEnabledCapabilities(const std::set<core::Capability>& capabilities);

    // Re-reads the synchronised subset after the settings sync wrote it, without writing it back.
    // Observers hear of what changed; the other values keep what they hold.
    void reload();

    // Moves the tabs at `positions` (indices into tabOrder) as one block to `destination`
    // (0 ... count, count meaning the end), as a list view's move does. Out-of-range input does
    // nothing; an order that comes out the same is not assigned.
    void moveTabs(const std::set<int>& positions, int destination);
    // Moves one tab by `places` (negative: towards the front), clamped to the list.
    void moveTab(const core::QuickSearchTab& tab, int places);
    void setTabShown(const core::QuickSearchTab& tab, bool shown);

    // The shown tabs in saved order (the Search tab alone when none is shown).
    std::vector<core::QuickSearchTab> visibleQuickSearchTabs() const;
    // The first shown tab.
    core::QuickSearchTab defaultQuickSearchTab() const;
    // The shown tabs plus `current` in its place even while it is hidden.
    std::vector<core::QuickSearchTab> quickSearchTabBarTabs(const core::QuickSearchTab& current) const;

Q_SIGNALS:
    void showInDockAndSwitcherChanged();
    void storedEnabledCapabilitiesChanged();
    void didCompleteOnboardingChanged();
    void didFillSettingsWindowChanged();
    void setupProgressChanged();
    void hiddenTabsChanged();
    void tabOrderChanged();
    void takesCommandSpaceFromSpotlightOnLaunchChanged();
    void foldsSettingsSidebarPluginsChanged();
    void lastSettingsPageChanged();
    void didRequestScreenRecordingChanged();
    void sendsCrashReportsChanged();
    void didTurnOnAppSwitcherOnEveryDisplayChanged();
    void lastLaunchedVersionChanged();
    // Any input of the three tab lists changed: the hidden tabs, the enabled capabilities or the
    // tab order. Views that show a tab list follow this one signal.
    void quickSearchTabsChanged();

private:
    // Assigns a flag, tells observers when it changed, and writes it in any case.
    void assignFlag(bool& field, bool value, const QString& key, void (ShellPreferences::*changed)());
    void writeEnabledCapabilities();
    void writeHiddenTabs();
    void writeTabOrder();

    platform::UserDefaults& m_defaults;
    const core::PluginCompatibility m_compatibility;
    bool m_isReloading = false;
    bool m_showInDockAndSwitcher = true;
    std::set<core::Capability> m_storedEnabledCapabilities;
    bool m_didCompleteOnboarding = false;
    bool m_didFillSettingsWindow = false;
    SetupProgress m_setupProgress;
    std::set<core::QuickSearchTab> m_hiddenTabs;
    std::vector<core::QuickSearchTab> m_tabOrder;
    bool m_takesCommandSpaceFromSpotlightOnLaunch = false;
    bool m_foldsSettingsSidebarPlugins = false;
    std::optional<core::SettingsSection> m_lastSettingsPage;
    bool m_didRequestScreenRecording = false;
    bool m_sendsCrashReports = true;
    bool m_didTurnOnAppSwitcherOnEveryDisplay = false;
    std::optional<QString> m_lastLaunchedVersion;
};

} // namespace vl::foundation
