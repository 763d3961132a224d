#include "quicksearch/settings/quick_search_tab_list.h"

#include "core/capability_catalog.h"

#include <algorithm>

namespace vl::quicksearch {

std::vector<QuickSearchTabListRow> quickSearchTabListRows(const std::set<core::QuickSearchTab>& hiddenTabs,
                                                          const std::vector<core::QuickSearchTab>& tabOrder,
                                                          const std::set<core::Capability>& enabled,
                                                          int systemMajorVersion)
{
    using core::QuickSearchTab;
    const auto tabs = QuickSearchTab::orderedTabs(tabOrder);
    const auto available = QuickSearchTab::availableTabs(enabled, systemMajorVersion, tabOrder);
    const auto visible = QuickSearchTab::visibleTabs(hiddenTabs, enabled, systemMajorVersion, tabOrder);
    const auto contains = [](const std::vector<QuickSearchTab>& list, const QuickSearchTab& tab) {
        return std::find(list.begin(), list.end(), tab) != list.end();
    };
    std::vector<QuickSearchTabListRow> rows;
    for (size_t i = 0; i < tabs.size(); ++i) {
        const QuickSearchTab& tab = tabs[i];
        QuickSearchTabListRow row;
        row.tab = tab;
        row.hasShowSwitch = contains(available, tab);
        if (!row.hasShowSwitch)
            row.pluginOff = enabled.contains(tab.capability()) ? tab.dataSource() : tab.capability();
        row.isShown = contains(visible, tab);
        row.key = tab.shortcutLabel(visible);
        if (row.pluginOff) {
            row.note = core::CapabilityCatalog::requirementText(*row.pluginOff, systemMajorVersion);
            if (!row.note)
                row.note = core::CapabilityCatalog::title(*row.pluginOff) + QStringLiteral(" is turned off");
        }
        row.isOnlyShownTab = visible.size() == 1 && visible.front() == tab;
        row.isFirst = i == 0;
        row.isLast = i + 1 == tabs.size();
        rows.push_back(row);
    }
    return rows;
}

} // namespace vl::quicksearch
