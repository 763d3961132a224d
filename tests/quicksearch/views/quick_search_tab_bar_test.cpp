#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "quicksearch/views/quick_search_tab_bar.h"
#include "quicksearch/views/views_fixture.h"

#include <gtest/gtest.h>

#include <QTest>

namespace vl::quicksearch {
namespace {

using core::QuickSearchTab;

class QuickSearchTabBarTest : public ::testing::Test {
protected:
    // The fixture catalogue, every capability with a tab of its own: eleven tabs.
    void SetUp() override
    {
        auto descriptors = vl::test::fixtureDescriptors();
        for (auto& descriptor : descriptors) {
            if (descriptor.paletteTab)
                continue;
            core::CapabilityTab tab;
            tab.tab = QuickSearchTab{QStringLiteral("extra-") + core::toString(descriptor.capability)};
            tab.name = descriptor.title;
            tab.systemImage = descriptor.systemImage;
            tab.prompt = QStringLiteral("Search");
            descriptor.paletteTab = tab;
        }
        core::CapabilityCatalog::resetForTesting();
        core::CapabilityCatalog::registerDescriptors(descriptors);
    }

    static std::vector<QuickSearchTab> tenTabs()
    {
        auto tabs = QuickSearchTab::allTabs();
        if (tabs.size() > 10)
            tabs.resize(10);
        return tabs;
    }
};

TEST_F(QuickSearchTabBarTest, NineNumberedTabsAndTheTenthWithout)
{
    const auto tabs = tenTabs();
    ASSERT_EQ(tabs.size(), 10u);
    QuickSearchTabBar bar;
    bar.resize(1040, bar.height());
    bar.setTabs(tabs, tabs, tabs[0], true);
    const auto buttons = bar.buttons();
    ASSERT_EQ(buttons.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        const auto* button = buttons[i];
        EXPECT_EQ(button->objectName(), QStringLiteral("palette.tab.") + tabs[i].rawValue);
        EXPECT_EQ(button->accessibleName(), tabs[i].name());
        if (i < 9) {
            const QString label = QStringLiteral("Ctrl+%1").arg(i + 1);
            EXPECT_EQ(button->shortcutLabel(), label);
            EXPECT_TRUE(button->showsShortcut());
            EXPECT_EQ(button->toolTip(), tabs[i].name() + QStringLiteral(" (") + label + QLatin1Char(')'));
            EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Shortcut Ctrl %1").arg(i + 1));
        } else {
            EXPECT_EQ(button->shortcutLabel(), std::nullopt);
            EXPECT_FALSE(button->showsShortcut());
            EXPECT_EQ(button->toolTip(), tabs[i].name());
            EXPECT_EQ(button->accessibleDescription(), QString());
        }
    }
    bar.setTabs(tabs, tabs, tabs[0], false);
    for (const auto* button : bar.buttons())
        EXPECT_FALSE(button->showsShortcut());
}

TEST_F(QuickSearchTabBarTest, AHiddenCurrentTabShowsWithoutALabel)
{
    const auto tabs = tenTabs();
    const std::vector<QuickSearchTab> shown(tabs.begin(), tabs.begin() + 3);
    std::vector<QuickSearchTab> inBar = shown;
    inBar.push_back(tabs[5]);
    QuickSearchTabBar bar;
    bar.resize(1040, bar.height());
    bar.setTabs(inBar, shown, tabs[5], true);
    const auto buttons = bar.buttons();
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_TRUE(buttons[3]->isCurrent());
    EXPECT_TRUE(buttons[3]->isChecked());
    EXPECT_EQ(buttons[3]->shortcutLabel(), std::nullopt);
    EXPECT_TRUE(buttons[3]->showsTitle());
    EXPECT_FALSE(buttons[0]->isChecked());
}

TEST_F(QuickSearchTabBarTest, TooNarrowForTheTitleShowsSymbolsOnly)
{
    const auto tabs = tenTabs();
    QuickSearchTabBar bar;
    bar.setTabs(tabs, tabs, tabs[1], false);
    bar.resize(1040, bar.height());
    bar.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar.showsTitles());
    EXPECT_TRUE(bar.buttons()[1]->showsTitle());
    bar.resize(330, bar.height());
    QCoreApplication::processEvents();
    EXPECT_FALSE(bar.showsTitles());
    EXPECT_FALSE(bar.buttons()[1]->showsTitle());
    EXPECT_TRUE(bar.buttons()[1]->isCurrent());
}

TEST_F(QuickSearchTabBarTest, AClickSelectsTheTab)
{
    const auto tabs = tenTabs();
    QuickSearchTabBar bar;
    std::vector<QuickSearchTab> selected;
    bar.select = [&selected](const QuickSearchTab& tab) { selected.push_back(tab); };
    bar.setTabs(tabs, tabs, tabs[0], false);
    bar.resize(1040, bar.height());
    bar.show();
    QCoreApplication::processEvents();
    QTest::mouseClick(bar.buttons()[2], Qt::LeftButton);
    EXPECT_EQ(selected, std::vector<QuickSearchTab>{tabs[2]});
    for (const auto& [palette, name] : {std::pair{test::lightPalette(), QStringLiteral("views_tabbar_light")},
                                        std::pair{test::darkPalette(), QStringLiteral("views_tabbar_dark")}}) {
        bar.setPalette(palette);
        bar.setTabs(tabs, tabs, tabs[0], true);
        test::writeScreenshot(bar, name);
    }
}

} // namespace
} // namespace vl::quicksearch
