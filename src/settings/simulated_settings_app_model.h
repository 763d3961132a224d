#pragma once

// An in-memory SettingsAppModel over a real preference store, for tests, previews and the settings
// window before the application model is assembled. It starts with the plugins that are on by
// default (and every always-on plugin) enabled, every declared default binding bound, no hidden
// tab and nothing needing attention, and counts what it is asked to do.
#include "settings/settings_app_model.h"

#include <QHash>

namespace vl::settings {

class SimulatedSettingsAppModel : public SettingsAppModel {
    Q_OBJECT

public:
    SimulatedSettingsAppModel(PluginPreferenceStore& store, PermissionStateProviding& permissions,
                              support::Scheduler& scheduler, QObject* parent = nullptr);

    PluginPreferenceStore& pluginPreferences() override { return m_store; }
    PermissionStateProviding& permissions() override { return m_permissions; }
    ShortcutRecording* shortcutRecorder() override { return m_recorder; }
    support::Scheduler& scheduler() override { return m_scheduler; }

    std::set<core::Capability> enabledCapabilities() const override { return m_enabled; }
    void setCapability(core::Capability capability, bool on) override;
    core::PluginCompatibility compatibility() const override { return m_compatibility; }
    std::vector<core::QuickSearchTab> visibleQuickSearchTabs() const override;
    std::optional<core::ShortcutBinding> capabilityShortcut(core::CapabilityShortcut shortcut) const override;
    int attentionCount(const core::SettingsSection& section) const override;

    void reapplyCapabilityContext() override { ++m_reapplyCount; }
    void refreshForActivation() override { ++m_refreshCount; }
    void openURL(const QUrl& url) override { m_openedURLs.push_back(url); }

    // Arranging a scene.
    void setShortcutRecorder(ShortcutRecording* recorder) { m_recorder = recorder; }
    void setEnabledCapabilities(std::set<core::Capability> enabled);
    void setCompatibility(core::PluginCompatibility compatibility);
    void setHiddenTabs(std::set<core::QuickSearchTab> hidden);
    void setSavedTabOrder(std::vector<core::QuickSearchTab> order);
    void setBinding(core::CapabilityShortcut shortcut, std::optional<core::ShortcutBinding> binding);
    void setAttentionCount(const QString& launchToken, int count);

    // What was asked.
    int reapplyCount() const { return m_reapplyCount; }
    int refreshCount() const { return m_refreshCount; }
    const std::vector<QUrl>& openedURLs() const { return m_openedURLs; }

private:
    PluginPreferenceStore& m_store;
    PermissionStateProviding& m_permissions;
    support::Scheduler& m_scheduler;
    ShortcutRecording* m_recorder = nullptr;
    std::set<core::Capability> m_enabled;
    core::PluginCompatibility m_compatibility{15};
    std::set<core::QuickSearchTab> m_hidden;
    std::vector<core::QuickSearchTab> m_savedOrder;
    QHash<core::CapabilityShortcut, core::ShortcutBinding> m_bindings;
    QHash<QString, int> m_attention;
    int m_reapplyCount = 0;
    int m_refreshCount = 0;
    std::vector<QUrl> m_openedURLs;
};

} // namespace vl::settings
