#include "quicksearch/views/quick_search_row_list.h"

#include "quicksearch/views/quick_search_palette_environment.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace vl::quicksearch {

// ---- model ---------------------------------------------------------------------------------------------

QuickSearchRowListModel::QuickSearchRowListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void QuickSearchRowListModel::setRows(std::vector<QuickSearchRowData> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int QuickSearchRowListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QuickSearchRowListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const QuickSearchRowData& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.spokenName();
    case Qt::AccessibleDescriptionRole:
        return row.accessibleHint;
    case Qt::ToolTipRole:
        return row.toolTip.isEmpty() ? QVariant() : QVariant(row.toolTip);
    case IdRole:
        return row.id;
    case AccessibleIdentifierRole:
        return row.accessibleIdentifier;
    case RowDataRole:
        return QVariant::fromValue(static_cast<const void*>(&row));
    default:
        return {};
    }
}

// ---- delegate ------------------------------------------------------------------------------------------

QuickSearchRowDelegate::QuickSearchRowDelegate(QuickSearchRowList& list)
    : QStyledItemDelegate(&list)
    , m_list(list)
{
}

QSize QuickSearchRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // As wide as the viewport: rows never scroll sideways.
    return {std::max(1, m_list.viewport()->width()), QuickSearchRowPainter::rowHeight};
}

void QuickSearchRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const QPalette& palette = m_list.palette();
    const int row = index.row();
    // The viewport may have narrowed (a scroll bar came) since the rows were laid out.
    QRect rect = option.rect;
    rect.setWidth(std::min(rect.width(), m_list.viewport()->width() - rect.left()));
    QuickSearchRowPainter::paintBackground(*painter, rect, palette, m_list.isSelected(row),
                                           m_list.showsHoverOutline(row));
    paintRow(*painter, rect, index, palette);
}

void QuickSearchRowDelegate::paintRow(QPainter& painter, const QRect& row, const QModelIndex& index,
                                      const QPalette& palette) const
{
    const auto* data = static_cast<const QuickSearchRowData*>(
        index.data(QuickSearchRowListModel::RowDataRole).value<const void*>());
    if (data)
        QuickSearchRowPainter::paint(painter, row, *data, palette);
}

// ---- list ----------------------------------------------------------------------------------------------

QuickSearchRowList::QuickSearchRowList(QWidget* parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("rowList"));
    setItemDelegate(new QuickSearchRowDelegate(*this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll background is the panel's.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void QuickSearchRowList::setRows(std::vector<QuickSearchRowData> rows)
{
    if (!m_rowModel) {
        m_rowModel = new QuickSearchRowListModel(this);
        setModel(m_rowModel);
    }
    m_rowModel->setRows(std::move(rows));
    m_hovered = -1;
    markSelected();
}

void QuickSearchRowList::markSelected()
{
    // The selection model carries the selected state that assistive technology reads; the
    // delegate paints the highlight itself.
    if (!model() || !selectionModel())
        return;
    if (m_selection >= 0 && m_selection < rowCount())
        selectionModel()->select(model()->index(m_selection, 0), QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clearSelection();
}

int QuickSearchRowList::rowCount() const
{
    return model() ? model()->rowCount() : 0;
}

void QuickSearchRowList::setSelection(int selection)
{
    if (m_selection == selection)
        return;
    m_selection = selection;
    markSelected();
    viewport()->update();
    if (model() && selection >= 0 && selection < rowCount() && QuickSearchPaletteEnvironment::revealsSelection(this))
        scrollTo(model()->index(selection, 0), QAbstractItemView::EnsureVisible);
}

bool QuickSearchRowList::showsHoverOutline(int row) const
{
    if (row != m_hovered || row < 0 || isSelected(row))
        return false;
    const QuickSearchPaletteLink* link = QuickSearchPaletteEnvironment::hover(this).link();
    return link && !link->offersFilters() && link->currentClickAction() == core::QuickSearchClickAction::selects;
}

void QuickSearchRowList::setBottomContentMargin(int margin)
{
    m_bottomMargin = margin;
    updateGeometries();
}

QRect QuickSearchRowList::rowRect(int row) const
{
    if (!model() || row < 0 || row >= rowCount())
        return {};
    QRect rect = visualRect(model()->index(row, 0));
    rect.setWidth(std::min(rect.width(), viewport()->width() - rect.left()));
    return rect;
}

void QuickSearchRowList::updateGeometries()
{
    QListView::updateGeometries();
    if (m_bottomMargin > 0 && rowCount() > 0) {
        QScrollBar* bar = verticalScrollBar();
        const int content = rowCount() * QuickSearchRowPainter::rowHeight + m_bottomMargin;
        bar->setRange(0, std::max(0, content - viewport()->height()));
    }
}

void QuickSearchRowList::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    probeRows();
}

void QuickSearchRowList::hideEvent(QHideEvent* event)
{
    QListView::hideEvent(event);
    forgetProbedRows();
}

QuickSearchRowList::~QuickSearchRowList()
{
    forgetProbedRows();
}

void QuickSearchRowList::probeRows()
{
    QuickSearchLayoutProbe* probe = QuickSearchPaletteEnvironment::layoutProbe(this);
    if (!probe)
        return;
    m_probe = probe;
    std::map<int, ProbeIds> shown;
    const QRect visible = viewport()->rect();
    for (int row = 0; row < rowCount(); ++row) {
        const QRect rect = rowRect(row);
        if (!rect.intersects(visible))
            continue;
        const auto known = m_probed.find(row);
        const ProbeIds ids = known != m_probed.end() ? known->second : ProbeIds{};
        const QPoint origin = viewport()->mapToGlobal(QPoint(0, 0));
        probe->record(ids.row, QuickSearchLayoutProbe::Part::row, rect.translated(origin));
        probe->record(ids.well, QuickSearchLayoutProbe::Part::well,
                      QuickSearchRowPainter::wellRect(rect).translated(origin));
        probe->record(ids.title, QuickSearchLayoutProbe::Part::title,
                      QuickSearchRowPainter::contentRect(rect).translated(origin));
        shown.emplace(row, ids);
    }
    for (const auto& [row, ids] : m_probed) {
        if (!shown.count(row)) {
            probe->remove(ids.row);
            probe->remove(ids.well);
            probe->remove(ids.title);
        }
    }
    m_probed = std::move(shown);
}

void QuickSearchRowList::forgetProbedRows()
{
    // The probe the rows were recorded in; the panel around the list may be going already.
    QuickSearchLayoutProbe* probe = m_probe;
    if (probe) {
        for (const auto& [row, ids] : m_probed) {
            probe->remove(ids.row);
            probe->remove(ids.well);
            probe->remove(ids.title);
        }
    }
    m_probed.clear();
}

void QuickSearchRowList::setHovered(int row)
{
    if (m_hovered == row)
        return;
    const int old = m_hovered;
    m_hovered = row;
    if (old >= 0)
        viewport()->update(rowRect(old));
    if (row >= 0)
        viewport()->update(rowRect(row));
}

void QuickSearchRowList::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    setHovered(index.isValid() ? index.row() : -1);
    if (index.isValid())
        QuickSearchPaletteEnvironment::hover(this).hoverRow(index.row());
}

void QuickSearchRowList::leaveEvent(QEvent* event)
{
    setHovered(-1);
    QListView::leaveEvent(event);
}

void QuickSearchRowList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressedRow = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    event->accept();
}

void QuickSearchRowList::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    const bool twice = m_pressedTwice;
    m_pressedTwice = false;
    if (event->button() != Qt::LeftButton || row < 0 || row != m_pressedRow || twice)
        return;
    const bool withCommand = event->modifiers().testFlag(Qt::ControlModifier);
    Q_EMIT rowClicked(row, core::QuickSearchClick::click(1, withCommand));
}

void QuickSearchRowList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !index.isValid())
        return;
    m_pressedTwice = true;
    Q_EMIT rowClicked(index.row(), core::QuickSearchClick::doubleClick(event->modifiers().testFlag(Qt::ControlModifier)));
}

void QuickSearchRowList::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid())
        Q_EMIT rowContextMenuRequested(index.row(), event->globalPos());
}

} // namespace vl::quicksearch
