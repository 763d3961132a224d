// The Emoji tab: its sections and rows, the recents and the skin tone in what is handed out,
// the copy and paste actions, the grid moves across section starts, the Search tab's results,
// and a load that fails once and is not tried again.
#include "capabilities/emoji/emoji_recents.h"
#include "capabilities/emoji/emoji_tab_content.h"

#include "common/test_support.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

using vl::app::QuickSearchContentActions;
using vl::app::QuickSearchMove;
using vl::core::PluginPreference;
using vl::emoji::Emoji;
using vl::emoji::EmojiCatalog;
using vl::emoji::EmojiLibrary;
using vl::emoji::EmojiRecents;
using vl::emoji::EmojiSearchResult;
using vl::emoji::EmojiTabContent;

namespace {

Emoji make(const char* glyph, const char* name, QStringList aliases, int group, QStringList tones = {})
{
    return Emoji{QString::fromUtf8(glyph), QString::fromUtf8(name), {}, std::move(aliases), group,
                 QStringLiteral("1.0"), std::move(tones)};
}

EmojiLibrary gridFixtureLibrary()
{
    EmojiCatalog catalog;
    catalog.groups = {"Smileys", "Empty", "People", "Activities"};
    for (int i = 0; i < 14; ++i)
        catalog.emoji.push_back(make("😀", "Grinning Face", {"grinning"}, 0));
    // Fourteen distinct smileys: rows of 12 and 2.
    for (int i = 0; i < 14; ++i)
        catalog.emoji[std::size_t(i)].glyph = QString::fromUcs4(std::u32string(1, char32_t(0x1F600 + i)).data(), 1);
    catalog.emoji.push_back(make("👍", "Thumbs Up", {"thumbs_up"}, 2, {"👍🏻", "👍🏼", "👍🏽", "👍🏾", "👍🏿"}));
    catalog.emoji.push_back(make("🎉", "Party Popper", {"tada"}, 3));
    return EmojiLibrary::unchecked(catalog);
}

class EmojiTabContentTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }

    void make(std::function<std::optional<EmojiLibrary>()> loader = [] { return gridFixtureLibrary(); })
    {
        content.reset();
        EmojiTabContent::Environment environment;
        environment.recents = &recents;
        environment.isEnabled = [this] { return enabled; };
        environment.setting = [this](const PluginPreference& preference) {
            const auto found = settings.find(preference.key);
            if (found != settings.end())
                return found->second;
            if (const auto* toggle = std::get_if<PluginPreference::Toggle>(&preference.kind))
                return PluginPreference::Value::boolean(toggle->defaultValue);
            return PluginPreference::Value::choice(QStringLiteral("none"));
        };
        environment.loadLibrary = [loads = loads, loader] {
            ++*loads;
            return loader();
        };
        content = std::make_unique<EmojiTabContent>(vl::core::QuickSearchTab{QStringLiteral("emoji")},
                                                    std::move(environment));
    }

    void load()
    {
        content->ensureLoaded();
        ASSERT_TRUE(vl::test::waitUntil([&] { return !content->isLoading(); }));
    }

    QStringList titles() const
    {
        QStringList list;
        for (const auto& section : content->sections())
            list.append(section.title);
        return list;
    }

    QuickSearchContentActions recordingActions()
    {
        QuickSearchContentActions actions;
        actions.copy = [this](const QString& text) { copied.append(text); };
        actions.paste = [this](const QString& text, bool restores) {
            pasted.append(text);
            restoresClipboard = restores;
        };
        return actions;
    }

    QTemporaryDir folder;
    EmojiRecents recents{folder.filePath("emoji-recent.json")};
    bool enabled = true;
    std::map<QString, PluginPreference::Value> settings;
    std::shared_ptr<std::atomic<int>> loads = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<EmojiTabContent> content;
    QStringList copied;
    QStringList pasted;
    bool restoresClipboard = false;
};

} // namespace

TEST_F(EmojiTabContentTest, NothingIsListedBeforeTheLibraryArrives)
{
    EXPECT_EQ(content->rowCount(""), 0);
    EXPECT_EQ(content->rowCount("tada"), 0);
    EXPECT_FALSE(content->choose(0, "").has_value());
    QSignalSpy arrived(content.get(), &EmojiTabContent::libraryChanged);
    load();
    EXPECT_EQ(arrived.count(), 1);
    EXPECT_FALSE(content->loadFailed());
    EXPECT_EQ(content->rowCount(""), 16);
}

TEST_F(EmojiTabContentTest, BlankQueryListsRecentThenEveryGroupWithEmoji)
{
    recents.record("🎉");
    recents.record("🫥"); // not in the library: skipped
    load();
    EXPECT_EQ(titles(), (QStringList{"Recent", "Smileys", "People", "Activities"}));
    EXPECT_EQ(content->sections().front().emoji.front().glyph, QStringLiteral("🎉"));
    EXPECT_EQ(EmojiTabContent::sectionStarts(content->sections()), (std::vector<int>{0, 1, 15, 16}));
    // Numbering runs through all sections; the recent emoji is also in its own group.
    EXPECT_EQ(content->rowCount(""), 17);
    EXPECT_EQ(content->rowCount("   \n"), 17);
    EXPECT_TRUE(content->showsGrid("  "));
    EXPECT_FALSE(content->showsGrid("tada"));
    const auto ids = content->rowIDs("");
    EXPECT_EQ(ids[0], (EmojiTabContent::RowID{QStringLiteral("Recent"), QStringLiteral("🎉")}));
    EXPECT_EQ(ids[16], (EmojiTabContent::RowID{QStringLiteral("Activities"), QStringLiteral("🎉")}));
    EXPECT_EQ(content->rowIDs("tada"), (std::vector<EmojiTabContent::RowID>{{std::nullopt, QStringLiteral("🎉")}}));
}

TEST_F(EmojiTabContentTest, WithRememberingOffThereIsNoRecentSection)
{
    recents.record("🎉");
    settings["remembersRecent"] = PluginPreference::Value::boolean(false);
    load();
    EXPECT_EQ(titles(), (QStringList{"Smileys", "People", "Activities"}));
    // And choosing records nothing.
    content->activate(14, "", recordingActions());
    EXPECT_EQ(copied, QStringList{"👍"});
    EXPECT_EQ(recents.glyphs(), QStringList{"🎉"});
}

TEST_F(EmojiTabContentTest, ChoosingAppliesTheSkinToneOnlyToFiveToneEmojiAndRecordsTheBase)
{
    load();
    const struct {
        const char* tone;
        const char* thumbs;
    } cases[] = {{"none", "👍"}, {"light", "👍🏻"}, {"medium", "👍🏽"}, {"dark", "👍🏿"}, {"purple", "👍"}};
    for (const auto& c : cases) {
        settings["skinTone"] = PluginPreference::Value::choice(QString::fromUtf8(c.tone));
        EXPECT_EQ(content->choose(0, "thumbs"), QString::fromUtf8(c.thumbs)) << c.tone;
        EXPECT_EQ(content->choose(0, "tada"), QStringLiteral("🎉")) << c.tone;
    }
    EXPECT_EQ(recents.glyphs(), (QStringList{"🎉", "👍"}));
    EXPECT_FALSE(content->choose(1, "tada").has_value());
    EXPECT_FALSE(content->choose(-1, "tada").has_value());
}

TEST_F(EmojiTabContentTest, ReturnCopiesAndPasteRestoresTheClipboard)
{
    settings["skinTone"] = PluginPreference::Value::choice("mediumDark");
    load();
    content->activate(0, "thumbs", recordingActions());
    content->copy(0, "tada", recordingActions());
    content->paste(0, "thumbs", recordingActions());
    content->activate(5, "thumbs", recordingActions()); // outside the rows: nothing
    EXPECT_EQ(copied, (QStringList{"👍🏾", "🎉"}));
    EXPECT_EQ(pasted, QStringList{"👍🏾"});
    EXPECT_TRUE(restoresClipboard);
    EXPECT_TRUE(content->canPaste(0, "thumbs"));
    EXPECT_FALSE(content->deleteRow(0, "thumbs"));
    const auto footer = content->footerActions(0, "thumbs");
    EXPECT_EQ(footer.primary, QStringLiteral("Copy"));
    ASSERT_EQ(footer.secondary.size(), 1u);
    EXPECT_TRUE(footer.secondary.front().isPaste());
}

TEST_F(EmojiTabContentTest, ArrowKeysMoveAcrossSectionStartsInTwelveColumns)
{
    recents.record("🎉");
    recents.record("👍");
    load();
    // Recent: rows 0-1 (one line). Smileys: 2-13 and 14-15. People: 16. Activities: 17.
    const struct {
        QuickSearchMove move;
        int from;
        std::optional<int> to;
    } cases[] = {
        {QuickSearchMove::down, 1, 3},          // last line of Recent → the first group, same column
        {QuickSearchMove::down, 0, 2},
        {QuickSearchMove::down, 11, 15},        // into the short line: its last cell
        {QuickSearchMove::down, 15, 16},        // into People: clamped to its only cell
        {QuickSearchMove::up, 2, 0},
        {QuickSearchMove::up, 13, 1},           // clamped to the last cell of Recent
        {QuickSearchMove::up, 0, std::nullopt},
        {QuickSearchMove::left, 2, 1},
        {QuickSearchMove::right, 17, std::nullopt},
        {QuickSearchMove::down, 17, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content->selectionAfterMove(c.move, c.from, ""), c.to) << int(c.move) << " from " << c.from;
}

TEST_F(EmojiTabContentTest, SearchTabResultsFollowTheSwitchesAndTheTone)
{
    settings["skinTone"] = PluginPreference::Value::choice("light");
    // The first ask loads the catalogue and waits for it: the Search tab is not told of a later
    // load. The load is not repeated, and its late finish changes nothing.
    QSignalSpy arrived(content.get(), &EmojiTabContent::libraryChanged);
    EXPECT_EQ(content->quickSearchEmoji("thumbs"),
              (std::vector<EmojiSearchResult>{{"👍🏻", "👍", "Thumbs Up"}}));
    EXPECT_TRUE(content->library().has_value());
    EXPECT_FALSE(content->isLoading());
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived.count(), 1);
    EXPECT_EQ(loads->load(), 1);
    EXPECT_EQ(content->quickSearchEmoji("tada"), (std::vector<EmojiSearchResult>{{"🎉", "🎉", "Party Popper"}}));
    EXPECT_TRUE(content->quickSearchEmoji("  ").empty());
    settings["showsInQuickSearch"] = PluginPreference::Value::boolean(false);
    EXPECT_TRUE(content->quickSearchEmoji("thumbs").empty());
    settings.erase("showsInQuickSearch");
    enabled = false;
    EXPECT_TRUE(content->quickSearchEmoji("thumbs").empty());
    EXPECT_EQ(content->rowCount(""), 0);
    // The Search tab's choice lands in the recents as its base glyph.
    enabled = true;
    content->useQuickSearchEmoji({"👍🏻", "👍", "Thumbs Up"});
    EXPECT_EQ(recents.glyphs(), QStringList{"👍"});
}

TEST_F(EmojiTabContentTest, AFailedLoadIsNotTriedAgain)
{
    make([] { return std::optional<EmojiLibrary>(); });
    QSignalSpy failed(content.get(), &EmojiTabContent::loadFailedChanged);
    content->didBecomeCurrent({});
    ASSERT_TRUE(vl::test::waitUntil([&] { return content->loadFailed(); }));
    EXPECT_EQ(failed.count(), 1);
    content->didBecomeCurrent({});
    content->quickSearchEmoji("tada");
    EXPECT_FALSE(content->isLoading());
    EXPECT_EQ(loads->load(), 1);
    EXPECT_EQ(content->rowCount(""), 0);
}

TEST_F(EmojiTabContentTest, AClickIsRoutedToTheRowItsIdHasUnderTheQuery)
{
    load();
    vl::app::QuickSearchContentContext context;
    std::optional<int> found;
    context.clickRow = [&](const vl::core::QuickSearchClick&, const vl::app::QuickSearchRowFinder& finder) {
        found = finder("");
    };
    content->handleClick(vl::core::QuickSearchClick::click(1, false), {QStringLiteral("Activities"), "🎉"}, context);
    EXPECT_EQ(found, 15);
    content->handleClick(vl::core::QuickSearchClick::click(1, false), {QStringLiteral("Recent"), "🎉"}, context);
    EXPECT_EQ(found, std::nullopt);
}
