#pragma once

// The list every list-shaped tab draws its rows through: a list model of row data and a painted
// delegate, driven by an index selection that the panel owns. Changing the selection restyles the
// rows and scrolls the selected one into view unless the pointer chose it; hovering a row reports
// it to the panel; clicks, double clicks and Ctrl-clicks come out as QuickSearchClick.
//
// Any model may stand behind the list (a tab with rows of its own subclasses the delegate and
// paints its content); the stock model holds QuickSearchRowData.
#include "core/quick_search_key_action.h"
#include "quicksearch/views/quick_search_layout_probe.h"
#include "quicksearch/views/quick_search_row.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <QUuid>

#include <map>
#include <vector>

namespace vl::quicksearch {

class QuickSearchRowList;

class QuickSearchRowListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        AccessibleIdentifierRole,
        RowDataRole, // a pointer to the row's QuickSearchRowData, valid until the rows change
    };

    explicit QuickSearchRowListModel(QObject* parent = nullptr);

    void setRows(std::vector<QuickSearchRowData> rows);
    const std::vector<QuickSearchRowData>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<QuickSearchRowData> m_rows;
};

class QuickSearchRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QuickSearchRowDelegate(QuickSearchRowList& list);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The row without its background; by default the stock row of the model's RowDataRole.
    virtual void paintRow(QPainter& painter, const QRect& row, const QModelIndex& index,
                          const QPalette& palette) const;

    QuickSearchRowList& m_list;
};

class QuickSearchRowList : public QListView {
    Q_OBJECT
public:
    explicit QuickSearchRowList(QWidget* parent = nullptr);
    ~QuickSearchRowList() override;

    // The stock model with these rows (replacing any model set before).
    void setRows(std::vector<QuickSearchRowData> rows);
    QuickSearchRowListModel* rowModel() const { return m_rowModel; }

    int selection() const { return m_selection; }
    // Restyles the rows; reveals the selected row when it changed, the panel reveals selections
    // and the index names a row.
    void setSelection(int selection);
    bool isSelected(int row) const { return row == m_selection && row >= 0 && row < rowCount(); }
    int rowCount() const;
    // The row under the pointer; -1 when none.
    int hoveredRow() const { return m_hovered; }
    // Whether the hovered row shows its outline: not selected, a panel behind the list that offers
    // no filters now and whose current tab selects on a click.
    bool showsHoverOutline(int row) const;
    // Room below the last row, so that it can scroll clear of what lies over the list's bottom.
    void setBottomContentMargin(int margin);
    // Where the row lies in the viewport; empty when it is not laid out.
    QRect rowRect(int row) const;

Q_SIGNALS:
    void rowClicked(int row, const vl::core::QuickSearchClick& click);
    // A context menu was asked for over the row, at a global position.
    void rowContextMenuRequested(int row, const QPoint& globalPosition);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setHovered(int row);
    void markSelected();
    // Records the shown rows (row, well, title) in the panel's layout probe, when it has one.
    void probeRows();
    void forgetProbedRows();

    QuickSearchRowListModel* m_rowModel = nullptr;
    int m_selection = 0;
    int m_hovered = -1;
    int m_pressedRow = -1;
    bool m_pressedTwice = false;
    int m_bottomMargin = 0;
    struct ProbeIds {
        QUuid row = QUuid::createUuid();
        QUuid well = QUuid::createUuid();
        QUuid title = QUuid::createUuid();
    };
    std::map<int, ProbeIds> m_probed;
    QuickSearchLayoutProbe* m_probe = nullptr;
};

} // namespace vl::quicksearch
