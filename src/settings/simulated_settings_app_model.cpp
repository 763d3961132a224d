#include "settings/simulated_settings_app_model.h"

#include "core/capability_catalog.h"

namespace vl::settings {

using core::Capability;
using core::CapabilityCatalog;

SimulatedSettingsAppModel::SimulatedSettingsAppModel(PluginPreferenceStore& store, PermissionStateProviding& permissions,
                                                     support::Scheduler& scheduler, QObject* parent)
    : SettingsAppModel(parent)
    , m_store(store)
    , m_permissions(permissions)
    , m_scheduler(scheduler)
{
    for (const auto& descriptor : CapabilityCatalog::all()) {
        if (descriptor.isOnByDefault || descriptor.isAlwaysOn)
            m_enabled.insert(descriptor.capability);
        for (const auto& shortcut : descriptor.declaredShortcuts) {
            if (shortcut.defaultBinding)
                m_bindings.insert(shortcut.id, *shortcut.defaultBinding);
        }
    }
}

void SimulatedSettingsAppModel::setCapability(Capability capability, bool on)
{
    if (!on && CapabilityCatalog::descriptor(capability).isAlwaysOn)
        return;
    if (isEnabled(capability) == on)
        return;
    if (on)
        m_enabled.insert(capability);
    else
        m_enabled.erase(capability);
    Q_EMIT changed();
    reapplyCapabilityContext();
}

std::vector<core::QuickSearchTab> SimulatedSettingsAppModel::visibleQuickSearchTabs() const
{
    return core::QuickSearchTab::visibleTabs(m_hidden, m_enabled, m_compatibility.macOSMajorVersion, m_savedOrder);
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

void SimulatedSettingsAppModel::setEnabledCapabilities(std::set<Capability> enabled)
{
    m_enabled = std::move(enabled);
    Q_EMIT changed();
}

void SimulatedSettingsAppModel::setCompatibility(core::PluginCompatibility compatibility)
{
    m_compatibility = compatibility;
    Q_EMIT changed();
}

void SimulatedSettingsAppModel::setHiddenTabs(std::set<core::QuickSearchTab> hidden)
{
    m_hidden = std::move(hidden);
    Q_EMIT changed();
}

void SimulatedSettingsAppModel::setSavedTabOrder(std::vector<core::QuickSearchTab> order)
{
    m_savedOrder = std::move(order);
    Q_EMIT changed();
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
