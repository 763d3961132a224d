#pragma once

// A titled list for a detail layout: a list header with an optional accessory over a row list.
// Every click on a row reaches `click` with that row's index, whatever the selection.
#include "core/quick_search_key_action.h"
#include "quicksearch/views/quick_search_row.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace vl::quicksearch {

class QuickSearchListHeader;
class QuickSearchRowList;

class QuickSearchDetailList final : public QWidget {
    Q_OBJECT
public:
    QuickSearchDetailList(const QString& title, QWidget* accessory = nullptr, QWidget* parent = nullptr);

    void setRows(std::vector<QuickSearchRowData> rows);
    void setSelection(int selection);
    std::function<void(const core::QuickSearchClick&, int row)> click;

    QuickSearchListHeader* header() const { return m_header; }
    QuickSearchRowList* list() const { return m_list; }

private:
    QuickSearchListHeader* m_header;
    QuickSearchRowList* m_list;
};

} // namespace vl::quicksearch
