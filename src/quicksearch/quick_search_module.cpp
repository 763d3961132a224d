#include "quicksearch/quick_search_module.h"

#include "foundation/global_shortcut_coordinator.h"
#include "quicksearch/quick_search_descriptor.h"
#include "quicksearch/items/quick_search_hosting.h"

#include <QObject>

namespace vl::quicksearch {

QuickSearchModule::QuickSearchModule(std::function<QWidget*()> settingsPage, app::CapabilityTabContent* results,
                                     std::function<core::QuickSearchTab()> defaultTab)
    : m_descriptor(quickSearchDescriptor())
    , m_settingsPage(std::move(settingsPage))
    , m_results(results)
    , m_defaultTab(defaultTab ? std::move(defaultTab) : [] { return core::QuickSearchTab::search(); })
{
}

void QuickSearchModule::apply(const app::CapabilityContext& context)
{
    if (!context.shortcuts)
        return;
    const auto binding = context.binding(core::CapabilityShortcut::quickSearch);
    if (!context.isEnabled(m_descriptor.capability) || !binding) {
        context.shortcuts->unregisterShortcut(shortcutName);
        return;
    }
    // The palette is held weakly: the hot key outlives no controller.
    QPointer<QObject> guard = dynamic_cast<QObject*>(context.palette);
    QuickSearchHosting* palette = context.palette;
    const auto defaultTab = m_defaultTab;
    context.shortcuts->registerShortcut(shortcutName, *binding, [guard, palette, defaultTab] {
        if (guard && palette)
            palette->toggle(defaultTab());
    });
}

void QuickSearchModule::turnOff(const app::CapabilityContext& context)
{
    if (context.palette)
        context.palette->closeIfShowing(core::QuickSearchTab::search());
}

} // namespace vl::quicksearch
