#include "quicksearch/searchtab/quick_search_filter_menu.h"

#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_row_list.h"
#include "quicksearch/views/quick_search_style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>

namespace vl::quicksearch {

namespace {

// A filter row: "Filter by" in the secondary colour, then the title on a plate.
class FilterRowDelegate final : public QuickSearchRowDelegate {
public:
    using QuickSearchRowDelegate::QuickSearchRowDelegate;

protected:
    void paintRow(QPainter& painter, const QRect& row, const QModelIndex& index, const QPalette& palette) const override
    {
        const auto* data = static_cast<const QuickSearchRowData*>(
            index.data(QuickSearchRowListModel::RowDataRole).value<const void*>());
        if (!data)
            return;
        QuickSearchRowPainter::paintWell(painter, QuickSearchRowPainter::wellRect(row), data->well, palette);
        const QRect content = QuickSearchRowPainter::contentRect(row);
        const QFont font = QuickSearchStyle::font(15);
        const QFontMetrics metrics(font);
        const QString lead = QStringLiteral("Filter by");
        painter.save();
        painter.setFont(font);
        painter.setPen(QuickSearchStyle::secondary(palette));
        const int leadWidth = metrics.horizontalAdvance(lead);
        painter.drawText(QRect(content.left(), content.top(), leadWidth + 1, content.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, lead);
        const int titleWidth = metrics.horizontalAdvance(data->title);
        const QRectF plate(content.left() + leadWidth + 12, content.center().y() - (metrics.height() + 6) / 2.0,
                           titleWidth + 16, metrics.height() + 6);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QuickSearchStyle::primary(palette, 0.05));
        painter.drawPath(QuickSearchStyle::roundedRect(plate, 6));
        painter.setPen(QuickSearchStyle::primary(palette));
        painter.drawText(plate, Qt::AlignCenter, data->title);
        painter.restore();
    }
};

} // namespace

QuickSearchFilterMenu::QuickSearchFilterMenu(std::vector<QuickSearchFilter> filters, int selection,
                                             std::function<void(QuickSearchFilter)> choose, QWidget* parent)
    : QuickSearchResultsPane(parent)
    , m_filters(std::move(filters))
    , m_choose(std::move(choose))
{
    setObjectName(QStringLiteral("palette.filterMenu"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_filters.empty()) {
        layout->addWidget(new QuickSearchEmptyState(QStringLiteral("No matching filter"),
                                                    QStringLiteral("line.3.horizontal.decrease"), this));
        return;
    }
    m_list = new QuickSearchRowList(this);
    m_list->setItemDelegate(new FilterRowDelegate(*m_list));
    std::vector<QuickSearchRowData> rows;
    for (QuickSearchFilter filter : m_filters) {
        QuickSearchRowData row;
        row.id = toString(filter);
        row.well = QuickSearchRowWell::symbol(systemImage(filter));
        row.title = title(filter);
        row.accessibleName = QStringLiteral("Filter by ") + title(filter);
        row.accessibleIdentifier = QStringLiteral("palette.filter.") + toString(filter);
        rows.push_back(row);
    }
    m_list->setRows(std::move(rows));
    m_list->setSelection(selection);
    layout->addWidget(m_list);
    connect(m_list, &QuickSearchRowList::rowClicked, this, [this](int row, const core::QuickSearchClick&) {
        if (m_choose && row >= 0 && size_t(row) < m_filters.size())
            m_choose(m_filters[size_t(row)]);
    });
}

void QuickSearchFilterMenu::setSelection(int selection)
{
    if (m_list)
        m_list->setSelection(selection);
}

} // namespace vl::quicksearch
