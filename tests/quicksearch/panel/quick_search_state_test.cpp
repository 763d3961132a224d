#include "core/capability_fixture.h"
#include "quicksearch/panel/quick_search_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vl::quicksearch;
using vl::core::QuickSearchTab;

namespace {

class StateTest : public ::testing::Test {
protected:
    QPointF pointer{10, 10};
    double clock = 100.0;
    QuickSearchState state{[this] { return pointer; }, [this] { return clock; }};
};

} // namespace

TEST_F(StateTest, MoveSelectionWrapsAndIgnoresZeroRows)
{
    struct Case {
        int from;
        int delta;
        int rows;
        int to;
    };
    for (const Case& c : std::vector<Case>{{0, -1, 5, 4}, {4, 1, 5, 0}, {2, 1, 5, 3}, {3, -1, 0, 3}, {1, 1, 1, 0}}) {
        state.setSelection(c.from);
        state.setBrowsingGrid(true);
        state.setGridEnteredByPointer(true);
        state.moveSelection(c.delta, c.rows);
        EXPECT_EQ(state.selection(), c.to) << c.from << c.delta << c.rows;
        // Zero rows changes nothing at all, not even the pointer flag.
        EXPECT_EQ(state.gridEnteredByPointer(), c.rows == 0);
    }
}

TEST_F(StateTest, EnterAndLeaveGrid)
{
    state.setSelection(3);
    state.enterGrid(0);
    EXPECT_EQ(state.selection(), 3);
    EXPECT_FALSE(state.isBrowsingGrid());
    state.enterGrid(4);
    EXPECT_EQ(state.selection(), 0);
    EXPECT_TRUE(state.isBrowsingGrid());
    state.setGridEnteredByPointer(true);
    state.setSelection(2);
    state.leaveGrid();
    EXPECT_FALSE(state.isBrowsingGrid());
    EXPECT_FALSE(state.gridEnteredByPointer());
    EXPECT_EQ(state.selection(), 0);
}

TEST_F(StateTest, HistoryQueryRules)
{
    struct Case {
        const char* name;
        bool resettingTab;
        QString before;
        QString after;
        bool selectionReset;
        bool gridEnded;
    };
    const std::vector<Case> cases{
        {"first letter, ordinary tab", false, "", "a", false, true},
        {"first letter, resetting tab", true, "", "a", true, true},
        {"plain text to lone slash", false, "abc", "/", true, true},
        {"slash text grows", false, "/a", "/ap", true, true},
        {"slash to plain", false, "/a", "a", true, true},
        {"same text again", true, "abc", "abc", false, false},
        {"same slash text again", false, "/a", "/a", false, false},
    };
    for (const auto& c : cases) {
        state.setTabsResettingSelectionWhileTyping(c.resettingTab ? std::set<QuickSearchTab>{state.tab()}
                                                                  : std::set<QuickSearchTab>{});
        state.setHistoryQuery(c.before);
        state.setSelection(3);
        state.setBrowsingGrid(true);
        state.setHistoryQuery(c.after);
        EXPECT_EQ(state.selection(), c.selectionReset ? 0 : 3) << c.name;
        EXPECT_EQ(state.isBrowsingGrid(), !c.gridEnded) << c.name;
    }
}

TEST_F(StateTest, FilterRule)
{
    state.setFilter(QuickSearchFilter::files);
    state.setSelection(2);
    state.setBrowsingGrid(true);
    QSignalSpy changes(&state, &QuickSearchState::filterChanged);
    state.setFilter(QuickSearchFilter::files);
    EXPECT_EQ(state.selection(), 2);
    EXPECT_TRUE(state.isBrowsingGrid());
    EXPECT_EQ(changes.count(), 0);
    state.setFilter(std::nullopt);
    EXPECT_EQ(state.selection(), 0);
    EXPECT_FALSE(state.isBrowsingGrid());
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(StateTest, SwitchingToTheCurrentTabStillResetsEverything)
{
    state.setHistoryQuery("abc");
    state.setSelection(2);
    state.setBrowsingGrid(true);
    state.setFilter(QuickSearchFilter::folders);
    state.setSelection(2);
    state.setContentPendingDeletion(vl::app::QuickSearchDeletionConfirmation{"t", "m", [] {}, "Delete"});
    QSignalSpy tabChanges(&state, &QuickSearchState::tabChanged);
    state.switchTab(QuickSearchTab::search());
    EXPECT_EQ(tabChanges.count(), 0);
    EXPECT_TRUE(state.historyQuery().isEmpty());
    EXPECT_EQ(state.selection(), 0);
    EXPECT_FALSE(state.isBrowsingGrid());
    EXPECT_EQ(state.filter(), std::nullopt);
    EXPECT_FALSE(state.contentPendingDeletion().has_value());
}

TEST_F(StateTest, HoverTakesTheSelectionOnlyAfterARecentMove)
{
    // The first hover ever is accepted: tracking records the pointer and the time now.
    EXPECT_TRUE(state.selectFromPointer(1));
    EXPECT_EQ(state.selection(), 1);
    EXPECT_TRUE(state.selectionFollowsPointer());

    // The keyboard moves the selection; the pointer rests where it was.
    state.moveSelection(1, 5);
    EXPECT_FALSE(state.selectionFollowsPointer());
    clock += 0.1;
    EXPECT_FALSE(state.selectFromPointer(4));
    EXPECT_EQ(state.selection(), 2);

    // The pointer moves; a hover within a quarter second takes the row.
    pointer = {12, 40};
    state.trackPointer();
    clock += 0.2;
    EXPECT_TRUE(state.selectFromPointer(4));
    EXPECT_EQ(state.selection(), 4);
    EXPECT_TRUE(state.selectionFollowsPointer());

    // Hovering the selected row again from a new place only sets the flag.
    state.setSelectionFollowsPointer(false);
    pointer = {12, 41};
    state.trackPointer();
    EXPECT_TRUE(state.selectFromPointer(4));
    EXPECT_TRUE(state.selectionFollowsPointer());

    // A hover 0.3 s after the last movement is refused.
    pointer = {14, 60};
    state.trackPointer();
    clock += 0.3;
    EXPECT_FALSE(state.selectFromPointer(0));
    EXPECT_EQ(state.selection(), 4);
}

TEST(QuickSearchFilters, SlashMenu)
{
    using F = QuickSearchFilter;
    const QuickSearchTab search = QuickSearchTab::search();
    const QuickSearchTab dictation{"dictation"};
    using List = std::optional<std::vector<F>>;
    EXPECT_EQ(matchingFilters(search, "/", false), (List{{F::applications, F::files, F::folders, F::commands, F::snippets}}));
    EXPECT_EQ(matchingFilters(search, "/", true)->back(), F::emoji);
    EXPECT_EQ(matchingFilters(search, "/e", true), (List{{F::emoji}}));
    EXPECT_EQ(matchingFilters(search, "/e", false), std::nullopt);
    EXPECT_EQ(matchingFilters(dictation, "/T", false), (List{{F::today, F::thisWeek}}));
    EXPECT_EQ(matchingFilters(dictation, "/f", false), (List{{F::unfinished}}));
    EXPECT_EQ(matchingFilters(dictation, "/week", false), std::nullopt);
    EXPECT_EQ(matchingFilters(dictation, "/  ", false)->size(), 3u);
    EXPECT_EQ(matchingFilters(search, " /", false), std::nullopt);
    EXPECT_EQ(matchingFilters(search, "/links", false), std::nullopt);
    EXPECT_EQ(matchingFilters(QuickSearchTab{"timers"}, "/", true), std::nullopt);
}

TEST(QuickSearchFilters, WebLinks)
{
    for (const char* yes : {"https://example.com", "  http://example.com/a?b \n", "HTTPS://EXAMPLE.COM"})
        EXPECT_TRUE(isWebLink(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"https://example.com more", "ftp://example.com", "https://", "", "   "})
        EXPECT_FALSE(isWebLink(QString::fromUtf8(no))) << no;
}
