#pragma once

// The one way the application talks to the capability modules as a group. Built once from one
// module per catalogued capability; keeps them in catalogue order and their Quick Search tab
// contents by tab, and hands each module a copy of the given context scoped to its own
// capability. Turning a capability off or on never adds or removes modules or tab contents, but
// a module made on first need (a capability that was off at start) brings its tab content then.
//
// Main thread only; every operation is synchronous.
#include "framework/capability_context.h"
#include "framework/capability_module.h"
#include "framework/capability_tab_content.h"

#include "core/capability.h"
#include "core/plugin_vocabulary.h"
#include "core/quick_search_tab.h"
#include "quicksearch/items/quick_search_command.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vl::app {

// A capability action offered as a Quick Search command.
using QuickSearchAction = quicksearch::QuickSearchAction;

class CapabilityRegistry {
public:
    using ModuleMap = std::map<core::Capability, std::shared_ptr<CapabilityModule>>;

    // Preconditions (programming errors of the composition root, which stop the process): the
    // map's keys are exactly the catalogue's capabilities; each module's descriptor names the
    // capability it is stored under; each tab content serves the tab its descriptor declares,
    // and no two contents serve one tab. The catalogue must be registered.
    explicit CapabilityRegistry(ModuleMap modules);
    ~CapabilityRegistry();
    CapabilityRegistry(const CapabilityRegistry&) = delete;
    CapabilityRegistry& operator=(const CapabilityRegistry&) = delete;

    // Told of the tab content of each module made after the registry (the Quick Search panel
    // takes it as it took the first ones).
    void setTabContentsAdded(std::function<void(const std::map<core::QuickSearchTab, CapabilityTabContent*>&)> added)
    {
        m_tabContentsAdded = std::move(added);
    }

    // In catalogue order.
    const std::vector<std::shared_ptr<CapabilityModule>>& modules() const { return m_modules; }
    const ModuleMap& byCapability() const { return m_byCapability; }
    const std::map<core::QuickSearchTab, CapabilityTabContent*>& paletteContents() const { return m_paletteContents; }

    CapabilityModule* module(core::Capability capability) const;

    // Every module, in catalogue order, enabled or not.
    void applyAll(const CapabilityContext& context) const;
    void didTurnOn(core::Capability capability, const CapabilityContext& context) const;
    // The module's teardown, then, in every case, the release of the capability's transient
    // shortcuts through the context's coordinator.
    void turnOff(core::Capability capability, const CapabilityContext& context) const;
    // Every module in reverse catalogue order: keystrokes first, Quick Search last.
    void refreshAll(const CapabilityContext& context) const;
    int settingsBadgeCount(core::Capability capability, const CapabilityContext& context) const;
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(core::Capability capability,
                                                                  const CapabilityContext& context) const;
    // Offers each file, in order, to the enabled modules in catalogue order; the first that takes
    // it ends its round. The files nobody took, in the given order.
    QList<QUrl> openFiles(const QList<QUrl>& files, const CapabilityContext& context) const;
    // The available actions of the enabled modules, in catalogue and declaration order.
    std::vector<QuickSearchAction> paletteCommands(const CapabilityContext& context) const;

private:
    std::vector<std::shared_ptr<CapabilityModule>> enabledModules(const CapabilityContext& context) const;
    // Keeps the module's tab content by its tab; the one it added, if any.
    std::optional<std::pair<core::QuickSearchTab, CapabilityTabContent*>> adoptTabContent(const CapabilityModule& module);

    std::vector<std::shared_ptr<CapabilityModule>> m_modules;
    ModuleMap m_byCapability;
    std::map<core::QuickSearchTab, CapabilityTabContent*> m_paletteContents;
    std::function<void(const std::map<core::QuickSearchTab, CapabilityTabContent*>&)> m_tabContentsAdded;
};

} // namespace vl::app
