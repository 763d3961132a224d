#pragma once

// A SettingsAppModel over the real preference store and shell preferences, with bindings and
// attention counts held in memory, for tests, previews and the settings window before the
// application model is assembled. The enabled plugins, the tabs and the running system are the
// shell preferences'; every declared default binding starts bound and nothing needs attention. It
// counts what it is asked to do instead of applying contexts or refreshing permissions.
#include "settings/settings_app_model.h"

#include <QHash>

namespace vl::foundation {
class ShellPreferences;
}

namespace vl::settings {

class SimulatedSettingsAppModel : public SettingsAppModel {
    Q_OBJECT

public:
    SimulatedSettingsAppModel(PluginPreferenceStore& store, foundation::ShellPreferences& shell,
                              PermissionStateProviding& permissions, support::Scheduler& scheduler,
                              QObject* parent = nullptr);

    PluginPreferenceStore& pluginPreferences() override { return m_store; }
    PermissionStateProviding& permissions() override { return m_permissions; }
    ShortcutRecording* shortcutRecorder() override { return m_recorder; }
    support::Scheduler& scheduler() override { return m_scheduler; }

    std::set<core::Capability> enabledCapabilities() const override;
    void setCapability(core::Capability capability, bool on) override;
    core::PluginCompatibility compatibility() const override;
    std::vector<core::QuickSearchTab> visibleQuickSearchTabs() const override;
    std::optional<core::ShortcutBinding> capabilityShortcut(core::CapabilityShortcut shortcut) const override;
    int attentionCount(const core::SettingsSection& section) const override;

    void reapplyCapabilityContext() override { ++m_reapplyCount; }
    void refreshForActivation() override { ++m_refreshCount; }
    void openURL(const QUrl& url) override { m_openedURLs.push_back(url); }

    // Arranging a scene.
    void setShortcutRecorder(ShortcutRecording* recorder) { m_recorder = recorder; }
    void setBinding(core::CapabilityShortcut shortcut, std::optional<core::ShortcutBinding> binding);
    void setAttentionCount(const QString& launchToken, int count);

    // What was asked.
    int reapplyCount() const { return m_reapplyCount; }
    int refreshCount() const { return m_refreshCount; }
    const std::vector<QUrl>& openedURLs() const { return m_openedURLs; }

private:
    PluginPreferenceStore& m_store;
    PermissionStateProviding& m_permissions;
    foundation::ShellPreferences& m_shell;
    support::Scheduler& m_scheduler;
    ShortcutRecording* m_recorder = nullptr;
    QHash<core::CapabilityShortcut, core::ShortcutBinding> m_bindings;
    QHash<QString, int> m_attention;
    int m_reapplyCount = 0;
    int m_refreshCount = 0;
    std::vector<QUrl> m_openedURLs;
};

} // namespace vl::settings
