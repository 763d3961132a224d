#pragma once

// The application model as the settings window sees it. The settings views read and act through
// two interfaces (the root model with its sidebar, and the app model of the pages); these
// adapters answer both from the AppModel, which they hold weakly: the window may outlive the
// model during teardown, and then the adapters answer empty values and do nothing.
//
// Main thread only.
#include "framework/capability_module.h"
#include "settings/settings_app_model.h"
#include "shortcuts/local_key_event_monitoring.h"
#include "settings/window/settings_root_view.h"

#include <QPointer>


namespace vl::app {

class AppModel;

class MainWindowSettingsAppModel final : public settings::SettingsAppModel {
    Q_OBJECT

public:
    explicit MainWindowSettingsAppModel(AppModel& model, QObject* parent = nullptr);

    // The services the pages use by reference; the model must exist when a page asks.
    settings::PluginPreferenceStore& pluginPreferences() override;
    settings::PermissionStateProviding& permissions() override;
    // The plugin pages record shortcuts through the capability shortcut editor over the shortcut
    // settings (see makeCapabilitySettingsPage), so no page of this window asks for this one.
    settings::ShortcutRecording* shortcutRecorder() override { return nullptr; }
    support::Scheduler& scheduler() override;

    std::set<core::Capability> enabledCapabilities() const override;
    void setCapability(core::Capability capability, bool on) override;
    core::PluginCompatibility compatibility() const override;
    std::vector<core::QuickSearchTab> visibleQuickSearchTabs() const override;
    std::optional<core::ShortcutBinding> capabilityShortcut(core::CapabilityShortcut shortcut) const override;
    int attentionCount(const core::SettingsSection& section) const override;
    void reapplyCapabilityContext() override;
    void refreshForActivation() override;
    void openURL(const QUrl& url) override;

private:
    AppModel& model() const;
    // The notes a capability hands the standard page, each a titled group; none without notes.
    static QWidget* settingsNotes(const std::vector<CapabilityPresentation::Note>& notes);

    QPointer<AppModel> m_model;
};

class MainWindowSettingsModel final : public settings::SettingsRootModel {
    Q_OBJECT

public:
    explicit MainWindowSettingsModel(AppModel& model, QObject* parent = nullptr);

    settings::SettingsAppModel& appModel() const override { return *m_appModel; }
    foundation::ShellPreferences& shellPreferences() const override;
    int outstandingPermissionCount(const std::set<core::Capability>& capabilities) const override;
    bool isUpdateInView() const override;
    int settingsBadgeCount(core::Capability capability) const override;

    std::optional<core::SettingsSection> openingSettingsSection() const override;
    bool isRunningSetupAgain() const override;
    void endSetupRerun() override;
    QWidget* makeCapabilitySettingsPage(core::Capability capability) override;
    std::optional<core::SettingsSection> takeRequestedSection() override;

private:
    AppModel& model() const;
    // The notes a capability hands the standard page, each a titled group; none without notes.
    static QWidget* settingsNotes(const std::vector<CapabilityPresentation::Note>& notes);

    QPointer<AppModel> m_model;
    MainWindowSettingsAppModel* m_appModel;
    // Where the pages' shortcut recorders listen for keys; made with the first page that needs it.
    std::unique_ptr<shortcuts::LocalKeyEventMonitoring> m_keyEvents;
};

} // namespace vl::app
