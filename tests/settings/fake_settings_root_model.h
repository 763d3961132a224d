#pragma once

// A SettingsRootModel for the settings window tests, over the scene of SettingsViewsTest: the
// outstanding permissions are worked out from the simulated permission state for real, every
// plugin has a module presenting the standard plugin page (unless taken away), and the update
// state, module badges, the opening section, the set-up re-run and router requests are arranged
// by the test, which can also read what the window asked for.
#include "core/permission_readiness_snapshot.h"
#include "foundation/shell_preferences.h"
#include "settings/plugin_settings_page.h"
#include "settings/settings_root_view.h"
#include "settings/simulated_permission_state.h"
#include "settings/simulated_settings_app_model.h"
#include "settings/shortcut_editor_stand_in.h"

#include <QHash>

#include <map>
#include <set>

namespace vl::test {

class FakeSettingsRootModel : public vl::settings::SettingsRootModel {
public:
    FakeSettingsRootModel(vl::settings::SimulatedSettingsAppModel& app, vl::foundation::ShellPreferences& shell,
                          vl::settings::SimulatedPermissionState& permissions)
        : m_app(app)
        , m_shell(shell)
        , m_permissions(permissions)
    {
        connect(&permissions, &vl::settings::PermissionStateProviding::changed, this,
                &SettingsSidebarModel::attentionChanged);
    }

    vl::settings::SettingsAppModel& appModel() const override { return m_app; }
    vl::foundation::ShellPreferences& shellPreferences() const override { return m_shell; }

    int outstandingPermissionCount(const std::set<vl::core::Capability>& capabilities) const override
    {
        std::map<vl::core::MacPermission, vl::core::PermissionAuthorizationState> states;
        std::set<vl::core::MacPermission> relaunch;
        for (auto permission : allCasesOf(vl::core::MacPermission{})) {
            states[permission] = m_permissions.state(permission);
            if (m_permissions.waitsForRelaunch(permission))
                relaunch.insert(permission);
        }
        const vl::core::PermissionReadinessSnapshot snapshot(capabilities, states, relaunch,
                                                             [](vl::core::Capability) { return std::set<vl::core::MacPermission>(); });
        return snapshot.outstandingCount();
    }

    bool isUpdateInView() const override { return m_updateInView; }
    int settingsBadgeCount(vl::core::Capability capability) const override { return m_badges.value(capability, 0); }
    std::optional<vl::core::SettingsSection> openingSettingsSection() const override { return m_opening; }
    bool isRunningSetupAgain() const override { return m_rerun; }
    void endSetupRerun() override
    {
        ++endSetupRerunCalls;
        setRunningSetupAgain(false);
    }

    QWidget* makeCapabilitySettingsPage(vl::core::Capability capability) override
    {
        if (withoutModule.count(capability))
            return nullptr;
        return new vl::settings::PluginSettingsPage(m_app, capability, shortcutEditorStandIns());
    }

    std::optional<vl::core::SettingsSection> takeRequestedSection() override
    {
        auto requested = m_requested;
        m_requested.reset();
        return requested;
    }

    // Arranging.
    void setUpdateInView(bool inView)
    {
        m_updateInView = inView;
        Q_EMIT updateInViewChanged();
    }
    void setBadge(vl::core::Capability capability, int count)
    {
        m_badges.insert(capability, count);
        Q_EMIT attentionChanged();
    }
    void setOpeningSection(std::optional<vl::core::SettingsSection> section) { m_opening = std::move(section); }
    void setRunningSetupAgain(bool rerun)
    {
        if (m_rerun == rerun)
            return;
        m_rerun = rerun;
        Q_EMIT isRunningSetupAgainChanged();
    }
    // As the main-window router does: keep the section and post the request.
    void requestSection(const vl::core::SettingsSection& section)
    {
        m_requested = section;
        Q_EMIT settingsSectionRequested();
    }
    bool hasPendingRequest() const { return m_requested.has_value(); }

    std::set<vl::core::Capability> withoutModule;
    int endSetupRerunCalls = 0;

private:
    vl::settings::SimulatedSettingsAppModel& m_app;
    vl::foundation::ShellPreferences& m_shell;
    vl::settings::SimulatedPermissionState& m_permissions;
    bool m_updateInView = false;
    QHash<vl::core::Capability, int> m_badges;
    std::optional<vl::core::SettingsSection> m_opening;
    bool m_rerun = false;
    std::optional<vl::core::SettingsSection> m_requested;
};

} // namespace vl::test
