#pragma once

// The rows of the settings page's tab list: every known tab in the saved order, whether it shows
// in the panel's tab bar, its ⌘-digit key, and why it is unavailable when its capability is off.
#include "core/capability.h"
#include "core/quick_search_tab.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace vl::quicksearch {

struct QuickSearchTabListRow {
    core::QuickSearchTab tab;
    bool isShown = false;
    std::optional<QString> key;
    std::optional<core::Capability> pluginOff;
    std::optional<QString> note;
    bool hasShowSwitch = false;
    bool isOnlyShownTab = false;
    bool isFirst = false;
    bool isLast = false;

    friend bool operator==(const QuickSearchTabListRow&, const QuickSearchTabListRow&) = default;
};

std::vector<QuickSearchTabListRow> quickSearchTabListRows(const std::set<core::QuickSearchTab>& hiddenTabs,
                                                          const std::vector<core::QuickSearchTab>& tabOrder,
                                                          const std::set<core::Capability>& enabled,
                                                          int systemMajorVersion);

} // namespace vl::quicksearch
