#pragma once

// The Search tab's results area: the ranked items while something is typed ("No local results"
// when nothing matches), the "Recent Items" section with its Clear All button while nothing is
// typed ("Start typing to search your computer" when there are none). It follows the model and
// the recent items as they change, keeps the selection inside the recent items when they shrink,
// and sends every action back through the tab content, which it holds weakly.
#include "framework/capability_tab_content.h"
#include "quicksearch/items/quick_search_item.h"
#include "quicksearch/stores/recent_item_store.h"
#include "quicksearch/views/quick_search_results_pane.h"
#include "quicksearch/views/quick_search_row.h"

#include <QPointer>
#include <QUrl>

#include <vector>

class QMenu;

namespace vl::app {
class ClearAllButton;
}

namespace vl::quicksearch {

class QuickSearchRowList;
class QuickSearchResultsContainer;
class SearchTabContent;

class SearchResultsView final : public QuickSearchResultsPane {
    Q_OBJECT
public:
    SearchResultsView(SearchTabContent& content, app::QuickSearchContentContext context, QWidget* parent = nullptr);

    void setSelection(int selection) override;

    // What is shown now: the item list, the recent section or one of the two empty states.
    enum class Shown { items, noResults, recentItems, noRecentItems };
    Shown shown() const { return m_shown; }
    QuickSearchRowList* list() const { return m_list; }
    app::ClearAllButton* clearButton() const { return m_clear; }
    const std::vector<QuickSearchRowData>& rows() const { return m_rows; }

    // The row of a recent item or an item as the list shows it.
    static QuickSearchRowData resultRow(const QuickSearchResult& result, const QIcon& icon);
    static QuickSearchRowData itemRow(const QuickSearchItem& item, const std::set<core::Capability>& enabled,
                                      const std::vector<core::QuickSearchTab>& shownTabs, const QIcon& icon);
    // The context menu of a row: its entries' texts, dividers as empty texts.
    QMenu* contextMenu(int row);

private:
    void rebuild();
    void recentItemsChanged();
    void clicked(int row, const core::QuickSearchClick& click);

    QPointer<SearchTabContent> m_content;
    app::QuickSearchContentContext m_context;
    QuickSearchResultsContainer* m_container;
    QuickSearchRowList* m_list = nullptr;
    app::ClearAllButton* m_clear = nullptr;
    Shown m_shown = Shown::noRecentItems;
    std::vector<QuickSearchItem> m_items;
    std::vector<RecentItem> m_recent;
    std::vector<QuickSearchRowData> m_rows;
    std::vector<QUrl> m_shownRecentIDs;
    int m_selection = 0;
};

} // namespace vl::quicksearch
