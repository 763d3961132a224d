#include "app/capabilities/capability_registry.h"

#include "app/capabilities/deferred_capability_module.h"

#include "core/capability_catalog.h"
#include "core/shortcut_display.h"
#include "foundation/global_shortcut_coordinator.h"
#include "support/precondition.h"

#include <set>

namespace vl::app {

using core::Capability;

CapabilityRegistry::CapabilityRegistry(ModuleMap modules)
{
    const auto catalogue = core::CapabilityCatalog::all();
    std::set<Capability> catalogued;
    for (const auto& descriptor : catalogue)
        catalogued.insert(descriptor.capability);
    std::set<Capability> given;
    for (const auto& [capability, module] : modules) {
        VL_PRECONDITION(module != nullptr, "capability registry: a capability has no module object");
        given.insert(capability);
    }
    VL_PRECONDITION(given == catalogued, "capability registry: the modules do not match the capability catalogue");

    for (const auto& [capability, module] : modules)
        VL_PRECONDITION(module->descriptor().capability == capability,
                        "capability registry: a module is stored under another capability");

    for (const auto& descriptor : catalogue)
        m_modules.push_back(modules.at(descriptor.capability));
    m_byCapability = std::move(modules);

    for (const auto& module : m_modules) {
        adoptTabContent(*module);
        // A module made later brings its tab then.
        if (auto* deferred = dynamic_cast<DeferredCapabilityModule*>(module.get()); deferred && !deferred->isMade())
            deferred->setOnMade([this](CapabilityModule& made) {
                if (const auto added = adoptTabContent(made); added && m_tabContentsAdded)
                    m_tabContentsAdded({*added});
            });
    }
}

CapabilityRegistry::~CapabilityRegistry()
{
    for (const auto& module : m_modules)
        if (auto* deferred = dynamic_cast<DeferredCapabilityModule*>(module.get()))
            deferred->setOnMade(nullptr);
}

std::optional<std::pair<core::QuickSearchTab, CapabilityTabContent*>> CapabilityRegistry::adoptTabContent(
    const CapabilityModule& module)
{
    CapabilityTabContent* content = module.tabContent();
    if (!content)
        return std::nullopt;
    const auto& declared = module.descriptor().paletteTab;
    const core::QuickSearchTab served = content->tab();
    VL_PRECONDITION(declared.has_value() && declared->tab == served,
                    "capability registry: a tab content serves another tab than its capability declares");
    const bool inserted = m_paletteContents.emplace(served, content).second;
    VL_PRECONDITION(inserted, "capability registry: two tab contents serve one tab");
    return std::make_pair(served, content);
}

CapabilityModule* CapabilityRegistry::module(Capability capability) const
{
    const auto found = m_byCapability.find(capability);
    return found == m_byCapability.end() ? nullptr : found->second.get();
}

void CapabilityRegistry::applyAll(const CapabilityContext& context) const
{
    for (const auto& module : m_modules)
        module->apply(context.scopedTo(module->descriptor().capability));
}

void CapabilityRegistry::didTurnOn(Capability capability, const CapabilityContext& context) const
{
    if (CapabilityModule* found = module(capability))
        found->didTurnOn(context.scopedTo(capability));
}

void CapabilityRegistry::turnOff(Capability capability, const CapabilityContext& context) const
{
    if (CapabilityModule* found = module(capability))
        found->turnOff(context.scopedTo(capability));
    if (context.shortcuts)
        context.shortcuts->releaseTransientShortcuts(capability);
}

void CapabilityRegistry::refreshAll(const CapabilityContext& context) const
{
    for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it)
        (*it)->refresh(context.scopedTo((*it)->descriptor().capability));
}

int CapabilityRegistry::settingsBadgeCount(Capability capability, const CapabilityContext& context) const
{
    CapabilityModule* found = module(capability);
    return found ? found->settingsBadgeCount(context.scopedTo(capability)) : 0;
}

std::shared_ptr<const onboarding::FirstLaunchGuide> CapabilityRegistry::setupCard(
    Capability capability, const CapabilityContext& context) const
{
    CapabilityModule* found = module(capability);
    return found ? found->setupCard(context.scopedTo(capability)) : nullptr;
}

std::vector<std::shared_ptr<CapabilityModule>> CapabilityRegistry::enabledModules(
    const CapabilityContext& context) const
{
    std::vector<std::shared_ptr<CapabilityModule>> enabled;
    for (const auto& module : m_modules) {
        if (context.isEnabled(module->descriptor().capability))
            enabled.push_back(module);
    }
    return enabled;
}

QList<QUrl> CapabilityRegistry::openFiles(const QList<QUrl>& files, const CapabilityContext& context) const
{
    const auto enabled = enabledModules(context);
    QList<QUrl> remaining;
    for (const QUrl& file : files) {
        bool taken = false;
        for (const auto& module : enabled) {
            if (module->openFiles(file, context.scopedTo(module->descriptor().capability))) {
                taken = true;
                break;
            }
        }
        if (!taken)
            remaining.append(file);
    }
    return remaining;
}

std::vector<QuickSearchAction> CapabilityRegistry::paletteCommands(const CapabilityContext& context) const
{
    std::vector<QuickSearchAction> commands;
    for (const auto& module : enabledModules(context)) {
        const Capability capability = module->descriptor().capability;
        const CapabilityContext scoped = context.scopedTo(capability);
        // Every availability answer of a module comes before any of its titles.
        std::vector<core::PluginAction> available;
        for (const auto& action : module->descriptor().actions) {
            if (module->isActionAvailable(action, scoped))
                available.push_back(action);
        }
        for (const auto& action : available) {
            QuickSearchAction command;
            command.capability = capability;
            command.action = action;
            command.title = module->actionTitle(action, scoped).value_or(action.title);
            if (action.shortcut) {
                if (const auto binding = scoped.binding(*action.shortcut))
                    command.shortcut = core::ShortcutDisplay::text(*binding);
            }
            commands.push_back(std::move(command));
        }
    }
    return commands;
}

} // namespace vl::app
