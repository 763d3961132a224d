#pragma once

// What the panel shows while the ScreenGrabs tab is current: "ScreenGrabs is turned off", the
// empty text, or the grid of cards under "Recent" (with Clear All) beside the selected item's
// detail or the hint. Made anew for every request of the panel; between two, it follows the index.
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QScrollArea;

namespace vl::app {
class ClearAllButton;
}

namespace vl::screengrabs {

class ScreengrabCard;
class ScreengrabsAgentQuestionAlert;
class ScreengrabsStopSharingAlert;
class ScreengrabDetailPane;

// The grid's scrolled body: it tells the grid when its width changes, which moves every card.
class ScreengrabGridBody final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    std::function<void()> resized;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (resized)
            resized();
    }
};

class ScreengrabGrid final : public QWidget {
    Q_OBJECT
public:
    ScreengrabGrid(ScreengrabsTabContent& content, std::vector<Screengrab> items,
                   const app::QuickSearchContentContext& context, QWidget* parent = nullptr);
    ~ScreengrabGrid() override;

    // One per item in the grid's order; null for an item whose row has not come near the view.
    const std::vector<ScreengrabCard*>& cards() const { return m_cards; }
    app::ClearAllButton* clearAllButton() const { return m_clearAll; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The card's action runner: selects the item's row, then runs the action; nothing when the
    // item is no longer listed.
    void run(ScreengrabAction action, const Screengrab& item);
    static QString clearMessage(bool listsRecordings);
    // Rewrites every card's age.
    void refreshAges();
    // Gives every card its item's agent and share state anew.
    void refreshRows();

private:
    // Sides, top and bottom of the grid and the gaps between its cards.
    static constexpr int kGridSide = 24;
    static constexpr int kGridEnd = 8;
    static constexpr int kGridColumnGap = 12;
    static constexpr int kGridRowGap = 14;

    ScreengrabCard* makeCard(size_t offset);
    // The tab's clock, or the system's.
    QDateTime now() const;
    int cardWidth() const;
    QRect cellRect(size_t offset) const;
    // Makes the cards of the rows within a screen of the view and puts every card in its place.
    void placeCards();

    QPointer<ScreengrabsTabContent> m_content;
    std::vector<Screengrab> m_items;
    app::QuickSearchContentContext m_context;
    std::vector<ScreengrabCard*> m_cards;
    app::ClearAllButton* m_clearAll = nullptr;
    QScrollArea* m_scroll = nullptr;
    ScreengrabGridBody* m_body = nullptr;
    core::QuickSearchClickAction m_clickAction = core::QuickSearchClickAction::selects;
    int m_cardHeight = 0;
    int m_measuredWidth = -1;
    bool m_placing = false;
    support::ScheduledCall m_ageRefresh;
};

class ScreengrabsResultsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int listWidth = 478;

    ScreengrabsResultsView(ScreengrabsTabContent& content, app::QuickSearchContentContext context,
                           QWidget* parent = nullptr);

    ScreengrabGrid* grid() const { return m_grid; }
    ScreengrabDetailPane* detailPane() const { return m_detail; }
    // The shown content: the empty state, or the list-and-detail layout.
    QWidget* shown() const { return m_shown; }
    ScreengrabsAgentQuestionAlert* agentQuestionAlert() const { return m_agentAlert; }
    ScreengrabsStopSharingAlert* stopSharingAlert() const { return m_stopAlert; }

private:
    void refreshRows();
    // Shows the listing as the index has it now, with the panel's selection.
    void build();

    QPointer<ScreengrabsTabContent> m_content;
    QString m_query;
    app::QuickSearchContentContext m_context;
    bool m_refreshQueued = false;
    bool m_buildQueued = false;
    ScreengrabsAgentQuestionAlert* m_agentAlert = nullptr;
    ScreengrabsStopSharingAlert* m_stopAlert = nullptr;
    ScreengrabGrid* m_grid = nullptr;
    ScreengrabDetailPane* m_detail = nullptr;
    QWidget* m_shown = nullptr;
};

} // namespace vl::screengrabs
