#include "quicksearch/panel/quick_search_state.h"

#include <QCursor>

#include <chrono>
#include <cmath>

namespace vl::quicksearch {

namespace {

bool beginsWithSlash(const QString& text)
{
    return text.startsWith(u'/');
}

// Exact equality: QPointF's own comparison is fuzzy.
bool samePoint(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

} // namespace

QuickSearchState::QuickSearchState(MouseLocation mouseLocation, Now now, QObject* parent)
    : QObject(parent)
    , m_mouseLocation(mouseLocation ? std::move(mouseLocation) : MouseLocation([] { return QPointF(QCursor::pos()); }))
    , m_now(now ? std::move(now) : Now([] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }))
{
}

void QuickSearchState::setTab(const core::QuickSearchTab& tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    Q_EMIT tabChanged();
}

void QuickSearchState::setHistoryQuery(const QString& text)
{
    const QString old = m_historyQuery;
    if (text != old) {
        m_historyQuery = text;
        Q_EMIT historyQueryChanged();
    }
    const bool differs = text != old;
    if (m_resettingTabs.contains(m_tab) && differs)
        setSelection(0);
    if (differs)
        setBrowsingGrid(false);
    const bool oldSlash = beginsWithSlash(old);
    const bool newSlash = beginsWithSlash(text);
    if (oldSlash != newSlash || (oldSlash && newSlash && differs))
        setSelection(0);
}

void QuickSearchState::setTabsResettingSelectionWhileTyping(const std::set<core::QuickSearchTab>& tabs)
{
    if (tabs == m_resettingTabs)
        return;
    m_resettingTabs = tabs;
    Q_EMIT tabsResettingSelectionWhileTypingChanged();
}

void QuickSearchState::setSelection(int row)
{
    if (row != m_selection) {
        m_selection = row;
        Q_EMIT selectionChanged();
    }
    noteSelectionChange();
}

void QuickSearchState::noteSelectionChange()
{
    setSelectionFollowsPointer(m_isSelectingFromPointer);
    if (!m_isSelectingFromPointer)
        m_pointerAtSelection = m_mouseLocation();
}

void QuickSearchState::setSelectionFollowsPointer(bool follows)
{
    if (follows == m_selectionFollowsPointer)
        return;
    m_selectionFollowsPointer = follows;
    Q_EMIT selectionFollowsPointerChanged();
}

void QuickSearchState::setCommandHeld(bool held)
{
    if (held == m_isCommandHeld)
        return;
    m_isCommandHeld = held;
    Q_EMIT isCommandHeldChanged();
}

void QuickSearchState::setBrowsingGrid(bool browsing)
{
    if (browsing != m_isBrowsingGrid) {
        m_isBrowsingGrid = browsing;
        Q_EMIT isBrowsingGridChanged();
    }
    if (!m_isBrowsingGrid)
        setGridEnteredByPointer(false);
}

void QuickSearchState::setGridEnteredByPointer(bool entered)
{
    if (entered == m_gridEnteredByPointer)
        return;
    m_gridEnteredByPointer = entered;
    Q_EMIT gridEnteredByPointerChanged();
}

void QuickSearchState::setFilter(std::optional<QuickSearchFilter> filter)
{
    const auto old = m_filter;
    if (filter != old) {
        m_filter = filter;
        Q_EMIT filterChanged();
        setSelection(0);
        setBrowsingGrid(false);
    }
}

void QuickSearchState::setContentPendingDeletion(std::optional<app::QuickSearchDeletionConfirmation> deletion)
{
    m_contentPendingDeletion = std::move(deletion);
    Q_EMIT contentPendingDeletionChanged();
}

void QuickSearchState::setClosings(int closings)
{
    if (closings == m_closings)
        return;
    m_closings = closings;
    Q_EMIT closingsChanged();
}

void QuickSearchState::switchTab(const core::QuickSearchTab& tab)
{
    setTab(tab);
    setHistoryQuery(QString());
    setSelection(0);
    setBrowsingGrid(false);
    setFilter(std::nullopt);
    setContentPendingDeletion(std::nullopt);
}

void QuickSearchState::enterGrid(int rowCount)
{
    if (rowCount <= 0)
        return;
    setSelection(0);
    setBrowsingGrid(true);
}

void QuickSearchState::leaveGrid()
{
    setBrowsingGrid(false);
    setSelection(0);
}

void QuickSearchState::moveSelection(int delta, int rowCount)
{
    if (rowCount < 1)
        return;
    setGridEnteredByPointer(false);
    setSelection((m_selection + delta + rowCount) % rowCount);
}

void QuickSearchState::selectRow(int row)
{
    setSelection(row);
    setBrowsingGrid(true);
    setGridEnteredByPointer(false);
}

void QuickSearchState::trackPointer()
{
    const QPointF location = m_mouseLocation();
    if (!m_pointerSeen || !samePoint(*m_pointerSeen, location)) {
        m_pointerSeen = location;
        m_pointerSeenAt = m_now();
    }
}

bool QuickSearchState::selectFromPointer(int row)
{
    trackPointer();
    const QPointF p = m_mouseLocation();
    if (m_pointerAtSelection && samePoint(*m_pointerAtSelection, p))
        return false;
    const double since = m_now() - m_pointerSeenAt;
    if (std::isnan(since) || since > hoverWindowSeconds)
        return false;
    m_pointerAtSelection = p;
    if (m_selection == row) {
        setSelectionFollowsPointer(true);
        return true;
    }
    m_isSelectingFromPointer = true;
    setSelection(row);
    m_isSelectingFromPointer = false;
    return true;
}

} // namespace vl::quicksearch
