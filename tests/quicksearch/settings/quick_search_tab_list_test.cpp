#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "quicksearch/settings/quick_search_tab_list.h"

#include <gtest/gtest.h>

using namespace vl::quicksearch;
using vl::core::Capability;
using vl::core::QuickSearchTab;

TEST(QuickSearchTabList, RowsFollowOrderVisibilityAndCapabilities)
{
    vl::test::registerFixtureCatalog();
    const std::set<Capability> enabled{Capability::quickSearch, Capability::clipboardHistory};
    const auto rows = quickSearchTabListRows({QuickSearchTab{"clipboard"}}, {QuickSearchTab{"clipboard"}}, enabled, 15);
    ASSERT_GE(rows.size(), 3u);
    // The saved order comes first.
    EXPECT_EQ(rows[0].tab, QuickSearchTab{"clipboard"});
    EXPECT_TRUE(rows[0].isFirst);
    EXPECT_TRUE(rows.back().isLast);
    // Hidden but available: a switch, no key.
    EXPECT_TRUE(rows[0].hasShowSwitch);
    EXPECT_FALSE(rows[0].isShown);
    EXPECT_EQ(rows[0].key, std::nullopt);
    // The Search tab is the only one shown: Ctrl+1 and it cannot be hidden.
    const auto search = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.tab == QuickSearchTab::search(); });
    ASSERT_NE(search, rows.end());
    EXPECT_TRUE(search->isShown);
    EXPECT_TRUE(search->isOnlyShownTab);
    EXPECT_EQ(search->key, QStringLiteral("Ctrl+1"));
    // A tab of a capability that is off names it.
    const auto snippets = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.tab == QuickSearchTab{"snippets"}; });
    ASSERT_NE(snippets, rows.end());
    EXPECT_FALSE(snippets->hasShowSwitch);
    EXPECT_EQ(snippets->pluginOff, Capability::snippets);
    EXPECT_EQ(snippets->note, vl::core::CapabilityCatalog::title(Capability::snippets) + " is turned off");
}
