#include "core/capability_fixture.h"
#include "core/capability_catalog.h"
#include "quicksearch/items/quick_search_command.h"
#include "quicksearch/items/quick_search_item.h"
#include "quicksearch/items/quick_search_result.h"
#include "quicksearch/items/search_words.h"

#include <gtest/gtest.h>

using namespace vl::quicksearch;
using vl::core::Capability;
using vl::core::CapabilityCatalog;
using Match = QuickSearchCommand::Match;

namespace {

class SearchItemsTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::registerFixtureCatalog(); }
};

QuickSearchAction action(const QString& id, const QString& title, QStringList keywords)
{
    QuickSearchAction a;
    a.capability = Capability::timer;
    a.action.id = id;
    a.action.title = title;
    a.action.keywords = std::move(keywords);
    a.title = title;
    return a;
}

} // namespace

TEST(SearchWords, SplitsOnEverythingButLettersAndNumbers)
{
    EXPECT_EQ(splitIntoWords(QStringLiteral("Visual Studio-Code 2.0!")),
              (QStringList{"Visual", "Studio", "Code", "2", "0"}));
    EXPECT_TRUE(splitIntoWords(QStringLiteral("  ,;- ")).isEmpty());
    EXPECT_EQ(searchWords(QStringLiteral("Plúgins ÉTÉ")), (QStringList{"plugins", "ete"}));
}

TEST_F(SearchItemsTest, MatchesCommandsByNameKeywordAndPrefix)
{
    struct Case {
        QString query;
        QuickSearchCommand command;
        std::optional<Match> expected;
    };
    const QuickSearchCommand settings = QuickSearchCommand::vellumetSettings();
    const QuickSearchCommand plugins = QuickSearchCommand::plugins();
    const std::vector<Case> cases{
        {"prefs", settings, Match::keyword},
        {"set", settings, Match::prefix},
        {"settings vellumet", settings, Match::name},
        {"VELLUMET séttings", settings, Match::name},
        {"plúgins", plugins, Match::name},
        {"ext", plugins, Match::prefix},
        {"extensions", plugins, Match::keyword},
        // One whole title word, one only the start of a keyword word.
        {"vellumet pref", settings, Match::prefix},
        {"   ", settings, std::nullopt},
        {"!?", settings, std::nullopt},
        {"settings x", settings, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.command.match(c.query), c.expected) << c.query.toStdString();
}

TEST_F(SearchItemsTest, AllCommandsFollowTheCatalogue)
{
    const auto all = QuickSearchCommand::buildAll();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], QuickSearchCommand::vellumetSettings());
    EXPECT_EQ(all[1], QuickSearchCommand::plugins());
    std::vector<Capability> expected;
    for (const auto& descriptor : CapabilityCatalog::all()) {
        if (descriptor.searchKeywords)
            expected.push_back(descriptor.capability);
    }
    std::vector<Capability> listed;
    for (size_t i = 2; i < all.size(); ++i)
        listed.push_back(*all[i].capability);
    EXPECT_EQ(listed, expected);
    // An empty keyword list is present; the timers fixture declares one.
    EXPECT_NE(std::find(listed.begin(), listed.end(), Capability::timer), listed.end());
}

TEST_F(SearchItemsTest, DerivedTextsOfCommands)
{
    const auto clipboard = QuickSearchCommand::forCapability(Capability::clipboardHistory);
    EXPECT_EQ(clipboard.id(), "clipboardHistory");
    EXPECT_EQ(clipboard.accessibilityIdentifier(), "quickSearch.command.clipboardHistory");
    EXPECT_EQ(clipboard.usageKey(), "command:clipboardHistory");
    EXPECT_EQ(clipboard.title(), CapabilityCatalog::title(Capability::clipboardHistory));
    EXPECT_EQ(clipboard.keywords(), (QStringList{"clipboard", "paste"}));

    const auto run = QuickSearchCommand::forAction(action("timer.start", "Start Timer", {"countdown"}));
    EXPECT_EQ(run.accessibilityIdentifier(), "quickSearch.action.timer.start");
    EXPECT_EQ(run.usageKey(), "action:timer.start");
    EXPECT_EQ(QuickSearchCommand::plugins().accessibilityIdentifier(), "quickSearch.command.plugins");
    EXPECT_EQ(QuickSearchCommand::vellumetSettings().usageKey(), "command:vellumetSettings");
}

TEST_F(SearchItemsTest, DestinationsHelpAndShortcuts)
{
    const auto clipboard = QuickSearchCommand::forCapability(Capability::clipboardHistory);
    const auto tabs = vl::core::QuickSearchTab::allTabs();
    const auto on = clipboard.destination({Capability::clipboardHistory});
    ASSERT_EQ(on.kind, QuickSearchCommand::Destination::Kind::paletteTab);
    EXPECT_EQ(on.help(), QStringLiteral("Shows the %1 tab").arg(on.tab->name()));
    EXPECT_TRUE(clipboard.shortcut({Capability::clipboardHistory}, tabs).has_value());

    // Turned off: still matches, goes to its settings page, shows no shortcut.
    EXPECT_TRUE(clipboard.match("clip").has_value());
    const auto off = clipboard.destination({});
    ASSERT_EQ(off.kind, QuickSearchCommand::Destination::Kind::settings);
    ASSERT_TRUE(off.section.has_value());
    EXPECT_EQ(off.help(), QStringLiteral("Opens %1 in Settings").arg(off.section->title()));
    EXPECT_EQ(clipboard.shortcut({}, tabs), std::nullopt);

    // Tenth tab or later: no label.
    std::vector<vl::core::QuickSearchTab> many(9, vl::core::QuickSearchTab{"other"});
    many.push_back(*on.tab);
    EXPECT_EQ(clipboard.shortcut({Capability::clipboardHistory}, many), std::nullopt);

    EXPECT_EQ(QuickSearchCommand::vellumetSettings().destination({}).help(), "Opens Settings");
    EXPECT_EQ(QuickSearchCommand::vellumetSettings().shortcut({}, tabs), QStringLiteral("⌘,"));
    EXPECT_EQ(QuickSearchCommand::plugins().destination({}).section, vl::core::SettingsSection::plugins());
    const auto run = QuickSearchCommand::forAction(action("timer.start", "Start Timer", {}));
    EXPECT_EQ(run.destination({}).help(), "Closes Quick Search, then runs Start Timer");
}

TEST_F(SearchItemsTest, CommandKeys)
{
    EXPECT_EQ(QuickSearchCommand::forCommandKey(QStringLiteral(",")), QuickSearchCommand::vellumetSettings());
    EXPECT_EQ(QuickSearchCommand::forCommandKey(QStringLiteral("1")), std::nullopt);
    EXPECT_EQ(QuickSearchCommand::forCommandKey(std::nullopt), std::nullopt);
}

TEST(QuickSearchItems, EqualityByCaseAndPayload)
{
    const QuickSearchEmoji thumbs{"👍🏽", "👍", "thumbs up"};
    const QuickSearchEmoji plain{"👍", "👍", "thumbs up"};
    EXPECT_NE(QuickSearchItem{thumbs}, QuickSearchItem{plain});
    const auto app = QuickSearchResult::application("/usr/share/applications/x.desktop");
    const auto file = QuickSearchResult::file("/usr/share/applications/x.desktop");
    EXPECT_NE(QuickSearchItem{app}, QuickSearchItem{file});
    EXPECT_EQ(QuickSearchItem{app}, QuickSearchItem{app});
}

TEST(QuickSearchResults, JsonAndDisplayName)
{
    const auto result = vl::support::decodeJson<QuickSearchResult>(
        R"({"url":"file:///home/u/Calendar.app","kind":"Application"})");
    EXPECT_EQ(result.kind, QuickSearchResult::Kind::application);
    EXPECT_EQ(result.displayName(), "Calendar");
    EXPECT_EQ(result.usageKey(), "/home/u/Calendar.app");
    EXPECT_THROW(vl::support::decodeJson<QuickSearchResult>(R"({"url":"file:///a","kind":"application"})"),
                 vl::support::DecodingError);
    const auto back = vl::support::decodeValue<QuickSearchResult>(result.toJson());
    EXPECT_EQ(back, result);
    EXPECT_EQ(QuickSearchResult::application("/a/code.desktop", "Visual Studio Code").displayName(),
              "Visual Studio Code");
    EXPECT_EQ(QuickSearchResult::file("/home/u/.bashrc").displayName(), ".bashrc");
}
