#pragma once

// The "/" menu: one row per matching filter ("Filter by" and the filter's title on a small
// plate), the highlighted row following the panel's selection; a click chooses the filter. With
// no filters: "No matching filter".
#include "quicksearch/items/quick_search_filter.h"
#include "quicksearch/views/quick_search_results_pane.h"

#include <functional>
#include <vector>

namespace vl::quicksearch {

class QuickSearchRowList;

class QuickSearchFilterMenu final : public QuickSearchResultsPane {
    Q_OBJECT
public:
    QuickSearchFilterMenu(std::vector<QuickSearchFilter> filters, int selection,
                          std::function<void(QuickSearchFilter)> choose, QWidget* parent = nullptr);

    void setSelection(int selection) override;
    const std::vector<QuickSearchFilter>& filters() const { return m_filters; }
    // None when the menu shows the empty state.
    QuickSearchRowList* list() const { return m_list; }

private:
    std::vector<QuickSearchFilter> m_filters;
    std::function<void(QuickSearchFilter)> m_choose;
    QuickSearchRowList* m_list = nullptr;
};

} // namespace vl::quicksearch
