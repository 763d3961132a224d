#include "core/capability_catalog.h"
#include "core/quick_search_tab.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vl::core;

namespace {

using Tabs = std::vector<QuickSearchTab>;
using Placement = CapabilityTab::Placement;

QuickSearchTab t(const char* rawValue)
{
    return QuickSearchTab{QString::fromUtf8(rawValue)};
}

Tabs tabs(std::initializer_list<const char*> rawValues)
{
    Tabs result;
    for (const char* rawValue : rawValues)
        result.push_back(t(rawValue));
    return result;
}

std::string text(const Tabs& list)
{
    QStringList names;
    for (const QuickSearchTab& tab : list)
        names.append(tab.rawValue);
    return names.join(QLatin1Char(',')).toStdString();
}

CapabilityDescriptor withTab(Capability capability, const char* rawValue, Placement placement,
                             std::optional<Capability> dataSource = std::nullopt, bool listsRecordings = false)
{
    CapabilityDescriptor descriptor;
    descriptor.capability = capability;
    descriptor.title = toString(capability);
    CapabilityTab tab;
    tab.tab = t(rawValue);
    tab.name = QStringLiteral("Name of ") + QString::fromUtf8(rawValue);
    tab.placement = placement;
    tab.systemImage = QStringLiteral("symbol.") + QString::fromUtf8(rawValue);
    tab.prompt = QStringLiteral("Search ") + QString::fromUtf8(rawValue);
    tab.dataSource = dataSource;
    tab.listsRecordings = listsRecordings;
    descriptor.paletteTab = tab;
    return descriptor;
}

// Catalogue order: quickSearch, clipboardHistory, screenshotTools, dictation, keyboardShortcutter,
// snippets, translation. Placement order of the tabs: search, clipboard, snippets, screengrabs,
// then dictation and translate (both after the others, in catalogue order).
class QuickSearchTabRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CapabilityCatalog::resetForTesting();
        CapabilityDescriptor coach; // no tab
        coach.capability = Capability::keyboardShortcutter;
        auto clipboard = withTab(Capability::clipboardHistory, "clipboard", Placement::at(2));
        clipboard.paletteTab->primaryActionTitle = QStringLiteral("Paste");
        clipboard.paletteTab->secondaryActions = {QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))};
        clipboard.paletteTab->clickAction = QuickSearchClickAction::selects;
        CapabilityCatalog::registerDescriptors({
            withTab(Capability::quickSearch, "search", Placement::at(1)),
            clipboard,
            withTab(Capability::screenshotTools, "screengrabs", Placement::at(4), Capability::clipboardHistory, true),
            withTab(Capability::dictation, "dictation", Placement::afterTheOthers()),
            coach,
            withTab(Capability::snippets, "snippets", Placement::at(3)),
            withTab(Capability::translation, "translate", Placement::afterTheOthers(), Capability::dictation),
        });
    }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }

    const std::set<Capability> everything{Capability::quickSearch, Capability::clipboardHistory,
                                          Capability::screenshotTools, Capability::dictation,
                                          Capability::snippets, Capability::translation};
};

} // namespace

TEST_F(QuickSearchTabRegistryTest, RegistrationLookups)
{
    const QuickSearchTab clipboard = t("clipboard");
    EXPECT_EQ(clipboard.capability(), Capability::clipboardHistory);
    EXPECT_EQ(clipboard.name(), QStringLiteral("Name of clipboard"));
    EXPECT_EQ(clipboard.systemImage(), QStringLiteral("symbol.clipboard"));
    EXPECT_EQ(clipboard.prompt(), QStringLiteral("Search clipboard"));
    EXPECT_EQ(clipboard.primaryActionTitle(), QStringLiteral("Paste"));
    EXPECT_EQ(clipboard.secondaryActions(),
              std::vector<QuickSearchKeyAction>{QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))});
    EXPECT_EQ(clipboard.clickAction(), QuickSearchClickAction::selects);
    EXPECT_EQ(clipboard.dataSource(), std::nullopt);

    const QuickSearchTab screengrabs = t("screengrabs");
    EXPECT_EQ(screengrabs.capability(), Capability::screenshotTools);
    EXPECT_EQ(screengrabs.dataSource(), Capability::clipboardHistory);
    EXPECT_EQ(screengrabs.primaryActionTitle(), std::nullopt);
    EXPECT_EQ(QuickSearchTab::search().clickAction(), QuickSearchClickAction::acts);
}

TEST_F(QuickSearchTabRegistryTest, UnregisteredTabLookupStopsTheProcess)
{
    EXPECT_DEATH(t("nobody").name(), "");
    EXPECT_DEATH(t("Clipboard").capability(), "");
}

TEST_F(QuickSearchTabRegistryTest, KnownTabsAndCatalogPositions)
{
    EXPECT_EQ(text(QuickSearchTab::allTabs()), "search,clipboard,snippets,screengrabs,dictation,translate");
    EXPECT_EQ(QuickSearchTab::knownTab(u"clipboard"), t("clipboard"));
    EXPECT_EQ(QuickSearchTab::knownTab(u"Clipboard"), std::nullopt);
    EXPECT_EQ(QuickSearchTab::knownTab(u"keyboardShortcutter"), std::nullopt);
    EXPECT_EQ(QuickSearchTab::knownTab(u""), std::nullopt);
    EXPECT_EQ(t("search").catalogPosition(), 1);
    EXPECT_EQ(t("screengrabs").catalogPosition(), 4);
    EXPECT_EQ(t("translate").catalogPosition(), 6);
    EXPECT_EQ(t("nobody").catalogPosition(), 7);
}

TEST_F(QuickSearchTabRegistryTest, OrderedTabsPutSavedOnesFirstAndDropUnknownsAndRepeats)
{
    struct Case {
        Tabs saved;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "search,clipboard,snippets,screengrabs,dictation,translate"},
        {tabs({"snippets", "nobody", "snippets", "search"}), "snippets,search,clipboard,screengrabs,dictation,translate"},
        {tabs({"translate", "Search", "dictation"}), "translate,dictation,search,clipboard,snippets,screengrabs"},
        {tabs({"translate", "dictation", "screengrabs", "snippets", "clipboard", "search"}),
         "translate,dictation,screengrabs,snippets,clipboard,search"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.saved));
        EXPECT_EQ(text(QuickSearchTab::orderedTabs(c.saved)), c.expected);
    }
}

TEST_F(QuickSearchTabRegistryTest, AvailableTabsNeedTheirCapabilityAndAShowableContent)
{
    using C = Capability;
    const auto without = [this](std::initializer_list<C> off) {
        auto enabled = everything;
        for (C c : off)
            enabled.erase(c);
        return enabled;
    };
    struct Case {
        std::set<C> enabled;
        int version;
        const char* expected;
    };
    const Case cases[] = {
        {everything, 14, "search,clipboard,snippets,screengrabs,dictation,translate"},
        // The data source is off: only a tab that lists recordings survives, from macOS 15 on.
        {without({C::clipboardHistory}), 14, "search,snippets,dictation,translate"},
        {without({C::clipboardHistory}), 15, "search,snippets,screengrabs,dictation,translate"},
        {without({C::dictation}), 15, "search,clipboard,snippets,screengrabs"},
        // An enabled data source does not stand in for the tab's own capability.
        {without({C::screenshotTools}), 15, "search,clipboard,snippets,dictation,translate"},
        {{}, 15, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(text(QuickSearchTab::availableTabs(c.enabled, c.version, {})), c.expected);
    }
    EXPECT_EQ(text(QuickSearchTab::availableTabs(everything, 14, tabs({"translate", "snippets"}))),
              "translate,snippets,search,clipboard,screengrabs,dictation");
}

TEST_F(QuickSearchTabRegistryTest, VisibleTabsAndDefaultTabNeverLeaveThePanelEmpty)
{
    const std::set<QuickSearchTab> hidden{t("clipboard"), t("dictation"), t("nobody")};
    const Tabs saved = tabs({"dictation", "snippets"});
    EXPECT_EQ(text(QuickSearchTab::visibleTabs(hidden, everything, 15, saved)), "snippets,search,screengrabs,translate");
    EXPECT_EQ(QuickSearchTab::defaultTab(hidden, everything, 15, saved), t("snippets"));

    const auto all = QuickSearchTab::allTabs();
    const std::set<QuickSearchTab> allHidden(all.begin(), all.end());
    EXPECT_EQ(QuickSearchTab::visibleTabs(allHidden, everything, 15, saved), Tabs{QuickSearchTab::search()});
    EXPECT_EQ(QuickSearchTab::defaultTab(allHidden, everything, 15, saved), QuickSearchTab::search());

    // Even when Quick Search itself is off, the panel falls back to its Search tab.
    EXPECT_EQ(QuickSearchTab::visibleTabs({}, {}, 15, {}), Tabs{QuickSearchTab::search()});
    EXPECT_EQ(QuickSearchTab::defaultTab({}, {Capability::snippets}, 15, {}), t("snippets"));
}

TEST_F(QuickSearchTabRegistryTest, TabBarKeepsTheCurrentTabInItsOrderedPlace)
{
    const std::set<QuickSearchTab> hidden{t("clipboard")};
    const Tabs saved = tabs({"snippets"});
    struct Case {
        QuickSearchTab current;
        std::set<Capability> enabled;
        const char* expected;
    };
    auto noDictation = everything;
    noDictation.erase(Capability::dictation);
    const Case cases[] = {
        {t("snippets"), everything, "snippets,search,screengrabs,dictation,translate"},
        {t("clipboard"), everything, "snippets,search,clipboard,screengrabs,dictation,translate"},
        // Unavailable because its data source is off: still shown while current.
        {t("translate"), noDictation, "snippets,search,screengrabs,translate"},
        {t("nobody"), everything, "snippets,search,screengrabs,dictation,translate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.rawValue.toStdString());
        EXPECT_EQ(text(QuickSearchTab::tabBarTabs(hidden, c.current, c.enabled, 15, saved)), c.expected);
    }
}

TEST_F(QuickSearchTabRegistryTest, LabelsCarryTheShortcutOfTheFirstNineTabs)
{
    const Tabs ten = tabs({"a", "clipboard", "c", "d", "e", "f", "g", "h", "i", "search"});
    EXPECT_EQ(t("clipboard").label(ten), (QuickSearchTabLabel{QStringLiteral("Ctrl+2"), QStringLiteral("Name of clipboard")}));
    EXPECT_EQ(t("search").label(ten), (QuickSearchTabLabel{std::nullopt, QStringLiteral("Name of search")}));
    EXPECT_NE((QuickSearchTabLabel{std::nullopt, QStringLiteral("x")}),
              (QuickSearchTabLabel{QString(), QStringLiteral("x")}));

    EXPECT_EQ(t("a").shortcutLabel(ten), QStringLiteral("Ctrl+1"));
    EXPECT_EQ(t("i").shortcutLabel(ten), QStringLiteral("Ctrl+9"));
    EXPECT_EQ(t("search").shortcutLabel(ten), std::nullopt);
    EXPECT_EQ(t("z").shortcutLabel(ten), std::nullopt);
    EXPECT_EQ(t("c").shortcutLabel(tabs({"c", "x", "c"})), QStringLiteral("Ctrl+1"));
}

TEST(QuickSearchTabNavigationTest, TypedDigitSelectsATabWithinTheList)
{
    const Tabs five = tabs({"a", "b", "c", "d", "e"});
    const std::pair<const char16_t*, std::optional<QuickSearchTab>> cases[] = {
        {u"3", t("c")},      {u"1", t("a")},      {u"5", t("e")},         {u"6", std::nullopt},
        {u"9", std::nullopt}, {u"0", std::nullopt}, {u"10", std::nullopt},  {u"a", std::nullopt},
        {u"+", std::nullopt}, {u"", std::nullopt},  {u" 3", std::nullopt},  {u"\u0663", std::nullopt},
        {u"\uFF13", std::nullopt},
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(QString::fromUtf16(typed).toStdString());
        EXPECT_EQ(QuickSearchTab::forShortcutKey(QStringView(typed), five), expected);
    }
    EXPECT_EQ(QuickSearchTab::forShortcutKey(u"1", {}), std::nullopt);
}

TEST(QuickSearchTabNavigationTest, NeighbourMovesWithoutWrappingAround)
{
    const Tabs five = tabs({"a", "b", "c", "d", "e"});
    struct Case {
        const char* tab;
        int offset;
        std::optional<QuickSearchTab> expected;
    };
    const Case cases[] = {
        {"a", -1, std::nullopt}, {"e", 1, std::nullopt}, {"a", 1, t("b")},          {"e", -1, t("d")},
        {"b", 2, t("d")},        {"d", -3, t("a")},      {"c", 0, t("c")},          {"a", 5, std::nullopt},
        {"z", 1, std::nullopt},  {"c", INT_MAX, std::nullopt}, {"c", INT_MIN, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " " + std::to_string(c.offset));
        EXPECT_EQ(t(c.tab).neighbour(c.offset, five), c.expected);
    }
}
