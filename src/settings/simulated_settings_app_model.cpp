#include "settings/simulated_settings_app_model.h"

#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"

namespace vl::settings {

using core::Capability;
using core::CapabilityCatalog;

SimulatedSettingsAppModel::SimulatedSettingsAppModel(PluginPreferenceStore& store, foundation::ShellPreferences& shell,
                                                     PermissionStateProviding& permissions, support::Scheduler& scheduler,
                                                     QObject* parent)
    : SettingsAppModel(parent)
    , m_store(store)
    , m_permissions(permissions)
    , m_shell(shell)
    , m_scheduler(scheduler)
{
    for (const auto& descriptor : CapabilityCatalog::all()) {
        for (const auto& shortcut : descriptor.declaredShortcuts) {
            if (shortcut.defaultBinding)
                m_bindings.insert(shortcut.id, *shortcut.defaultBinding);
        }
    }
    connect(&shell, &foundation::ShellPreferences::storedEnabledCapabilitiesChanged, this, &SettingsAppModel::changed);
    connect(&shell, &foundation::ShellPreferences::quickSearchTabsChanged, this, &SettingsAppModel::changed);
}

std::set<Capability> SimulatedSettingsAppModel::enabledCapabilities() const
{
    return m_shell.storedEnabledCapabilities();
}

core::PluginCompatibility SimulatedSettingsAppModel::compatibility() const
{
    return m_shell.compatibility();
}

void SimulatedSettingsAppModel::setCapability(Capability capability, bool on)
{
    if (!on && CapabilityCatalog::descriptor(capability).isAlwaysOn)
        return;
    if (isEnabled(capability) == on)
        return;
    m_shell.setEnabled(capability, on);
    reapplyCapabilityContext();
}

std::vector<core::QuickSearchTab> SimulatedSettingsAppModel::visibleQuickSearchTabs() const
{
    return m_shell.visibleQuickSearchTabs();
}

std::optional<core::ShortcutBinding> SimulatedSettingsAppModel::capabilityShortcut(core::CapabilityShortcut shortcut) const
{
    const auto found = m_bindings.constFind(shortcut);
    return found == m_bindings.constEnd() ? std::nullopt : std::optional(*found);
}

int SimulatedSettingsAppModel::attentionCount(const core::SettingsSection& section) const
{
    return m_attention.value(section.launchToken, 0);
}

void SimulatedSettingsAppModel::setBinding(core::CapabilityShortcut shortcut, std::optional<core::ShortcutBinding> binding)
{
    if (binding)
        m_bindings.insert(shortcut, *binding);
    else
        m_bindings.remove(shortcut);
    Q_EMIT changed();
}

void SimulatedSettingsAppModel::setAttentionCount(const QString& launchToken, int count)
{
    m_attention.insert(launchToken, count);
    Q_EMIT changed();
}

} // namespace vl::settings
