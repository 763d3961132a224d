#pragma once

// What the floating panel shows and how its selection behaves: the current tab, the typed text
// of tabs without a query of their own, the selected row, grid browsing, the "/" filter, a
// deletion waiting for confirmation, whether Command is held, and a count of closings. It knows
// nothing of windows or rows; it holds values, applies a fixed set of rules when some of them are
// assigned, and decides whether a pointer hover may take the selection. Main thread only.
#include "framework/capability_tab_content.h"
#include "core/quick_search_tab.h"
#include "quicksearch/items/quick_search_filter.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <limits>
#include <optional>
#include <set>

namespace vl::quicksearch {

class QuickSearchState : public QObject {
    Q_OBJECT
public:
    using MouseLocation = std::function<QPointF()>;
    // Seconds on a monotonic clock.
    using Now = std::function<double()>;

    // No closures: the pointer's screen position and the process's monotonic clock.
    explicit QuickSearchState(MouseLocation mouseLocation = {}, Now now = {}, QObject* parent = nullptr);

    static constexpr double hoverWindowSeconds = 0.25;

    const core::QuickSearchTab& tab() const { return m_tab; }
    const QString& historyQuery() const { return m_historyQuery; }
    const std::set<core::QuickSearchTab>& tabsResettingSelectionWhileTyping() const { return m_resettingTabs; }
    int selection() const { return m_selection; }
    bool selectionFollowsPointer() const { return m_selectionFollowsPointer; }
    std::optional<QPointF> pointerAtSelection() const { return m_pointerAtSelection; }
    bool isCommandHeld() const { return m_isCommandHeld; }
    bool isBrowsingGrid() const { return m_isBrowsingGrid; }
    bool gridEnteredByPointer() const { return m_gridEnteredByPointer; }
    std::optional<QuickSearchFilter> filter() const { return m_filter; }
    const std::optional<app::QuickSearchDeletionConfirmation>& contentPendingDeletion() const
    {
        return m_contentPendingDeletion;
    }
    int closings() const { return m_closings; }

    // Assignments; the rules of selection, grid browsing, filter and history query run after
    // every assignment, changed or not.
    void setTab(const core::QuickSearchTab& tab);
    void setHistoryQuery(const QString& text);
    void setTabsResettingSelectionWhileTyping(const std::set<core::QuickSearchTab>& tabs);
    void setSelection(int row);
    void setSelectionFollowsPointer(bool follows);
    void setCommandHeld(bool held);
    void setBrowsingGrid(bool browsing);
    void setGridEnteredByPointer(bool entered);
    void setFilter(std::optional<QuickSearchFilter> filter);
    // Notifies on every assignment: the value holds an action and cannot be compared.
    void setContentPendingDeletion(std::optional<app::QuickSearchDeletionConfirmation> deletion);
    void setClosings(int closings);
    // The pointer's position when the selection last changed (key commands record it).
    void setPointerAtSelection(std::optional<QPointF> point) { m_pointerAtSelection = point; }
    QPointF mouseLocation() const { return m_mouseLocation(); }

    // Makes the tab current with an empty query, row 0, no grid, no filter, no pending deletion;
    // also when it already is current.
    void switchTab(const core::QuickSearchTab& tab);
    // With rows: row 0 and grid browsing on.
    void enterGrid(int rowCount);
    void leaveGrid();
    // Wraps at both ends; nothing without rows.
    void moveSelection(int delta, int rowCount);
    // A tab content chose a row itself.
    void selectRow(int row);
    // The pointer moved over the panel.
    void trackPointer();
    // The pointer hovers the row: answers whether it took the selection. Only a pointer that left
    // the place where it stood when the selection last changed, and moved within the last quarter
    // second, takes it.
    bool selectFromPointer(int row);

Q_SIGNALS:
    void tabChanged();
    void historyQueryChanged();
    void tabsResettingSelectionWhileTypingChanged();
    void selectionChanged();
    void selectionFollowsPointerChanged();
    void isCommandHeldChanged();
    void isBrowsingGridChanged();
    void gridEnteredByPointerChanged();
    void filterChanged();
    void contentPendingDeletionChanged();
    void closingsChanged();

private:
    void noteSelectionChange();

    MouseLocation m_mouseLocation;
    Now m_now;
    core::QuickSearchTab m_tab = core::QuickSearchTab::search();
    QString m_historyQuery;
    std::set<core::QuickSearchTab> m_resettingTabs;
    int m_selection = 0;
    bool m_selectionFollowsPointer = false;
    bool m_isSelectingFromPointer = false;
    std::optional<QPointF> m_pointerAtSelection;
    std::optional<QPointF> m_pointerSeen;
    double m_pointerSeenAt = -std::numeric_limits<double>::infinity();
    bool m_isCommandHeld = false;
    bool m_isBrowsingGrid = false;
    bool m_gridEnteredByPointer = false;
    std::optional<QuickSearchFilter> m_filter;
    std::optional<app::QuickSearchDeletionConfirmation> m_contentPendingDeletion;
    int m_closings = 0;
};

} // namespace vl::quicksearch
