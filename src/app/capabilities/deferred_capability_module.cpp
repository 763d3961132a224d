#include "app/capabilities/deferred_capability_module.h"

#include "support/precondition.h"

namespace vl::app {

DeferredCapabilityModule::DeferredCapabilityModule(core::CapabilityDescriptor descriptor, Factory make)
    : m_descriptor(std::move(descriptor))
    , m_make(std::move(make))
{
    VL_PRECONDITION(static_cast<bool>(m_make), "deferred module: no factory");
}

CapabilityModule& DeferredCapabilityModule::made() const
{
    if (!m_module) {
        // The factory runs once: what it wires (tabs, sources of the panel's search) it wires now.
        std::shared_ptr<CapabilityModule> module = m_make();
        VL_PRECONDITION(module != nullptr && module->descriptor().capability == m_descriptor.capability,
                        "deferred module: the factory made another capability's module");
        m_make = nullptr;
        m_module = std::move(module);
        if (const auto onMade = m_onMade)
            onMade(*m_module);
    }
    return *m_module;
}

CapabilityPresentation DeferredCapabilityModule::presentation() const
{
    return made().presentation();
}

void DeferredCapabilityModule::apply(const CapabilityContext& context)
{
    // Off and never made: nothing runs that the context could start or stop.
    if (!m_module && !context.isEnabled(m_descriptor.capability))
        return;
    made().apply(context);
}

void DeferredCapabilityModule::didTurnOn(const CapabilityContext& context)
{
    made().didTurnOn(context);
}

void DeferredCapabilityModule::turnOff(const CapabilityContext& context)
{
    if (m_module)
        m_module->turnOff(context);
}

void DeferredCapabilityModule::refresh(const CapabilityContext& context)
{
    if (!m_module && !context.isEnabled(m_descriptor.capability))
        return;
    made().refresh(context);
}

int DeferredCapabilityModule::settingsBadgeCount(const CapabilityContext& context)
{
    return made().settingsBadgeCount(context);
}

std::set<core::MacPermission> DeferredCapabilityModule::requiredPermissions() const
{
    return made().requiredPermissions();
}

CapabilityTabContent* DeferredCapabilityModule::tabContent() const
{
    return m_module ? m_module->tabContent() : nullptr;
}

sync::SyncCollection* DeferredCapabilityModule::syncCollection() const
{
    return m_module ? m_module->syncCollection() : nullptr;
}

void DeferredCapabilityModule::perform(const core::PluginAction& action, const CapabilityContext& context)
{
    made().perform(action, context);
}

std::optional<QString> DeferredCapabilityModule::actionTitle(const core::PluginAction& action,
                                                             const CapabilityContext& context)
{
    return made().actionTitle(action, context);
}

bool DeferredCapabilityModule::isActionAvailable(const core::PluginAction& action, const CapabilityContext& context)
{
    return made().isActionAvailable(action, context);
}

bool DeferredCapabilityModule::openFiles(const QUrl& file, const CapabilityContext& context)
{
    return made().openFiles(file, context);
}

std::shared_ptr<const onboarding::FirstLaunchGuide> DeferredCapabilityModule::setupCard(const CapabilityContext& context)
{
    return made().setupCard(context);
}

} // namespace vl::app
