#include "quicksearch/views/quick_search_detail_list.h"

#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_row_list.h"

#include <QVBoxLayout>

namespace vl::quicksearch {

QuickSearchDetailList::QuickSearchDetailList(const QString& title, QWidget* accessory, QWidget* parent)
    : QWidget(parent)
    , m_header(new QuickSearchListHeader(title, false, accessory, this))
    , m_list(new QuickSearchRowList(this))
{
    setObjectName(QStringLiteral("detailList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_list, 1);
    connect(m_list, &QuickSearchRowList::rowClicked, this, [this](int row, const core::QuickSearchClick& made) {
        if (click)
            click(made, row);
    });
}

void QuickSearchDetailList::setRows(std::vector<QuickSearchRowData> rows)
{
    m_list->setRows(std::move(rows));
}

void QuickSearchDetailList::setSelection(int selection)
{
    m_list->setSelection(selection);
}

} // namespace vl::quicksearch
