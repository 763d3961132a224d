// The searchable library: the words of the tokeniser, the search tiers and their order, and the
// check against the real colour emoji font (Noto Color Emoji) of the drawn glyphs and tones.
#include "capabilities/emoji/emoji_library.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using vl::emoji::Emoji;
using vl::emoji::EmojiCatalog;
using vl::emoji::EmojiFont;
using vl::emoji::EmojiLibrary;

namespace {

Emoji make(const char* glyph, const char* name, QStringList keywords, QStringList aliases, int group = 0)
{
    return Emoji{QString::fromUtf8(glyph), QString::fromUtf8(name), std::move(keywords), std::move(aliases), group,
                 QStringLiteral("1.0"), {}};
}

EmojiLibrary fixtureLibrary()
{
    EmojiCatalog catalog;
    catalog.groups = {"Smileys", "People", "Animals", "Activities"};
    catalog.emoji = {
        make("😀", "Grinning Face", {"face", "grin"}, {"grinning"}),
        make("👍", "Thumbs Up!", {"+1", "hand", "thumb", "up"}, {"thumbs_up", "thumbsup", "+1"}, 1),
        make("🦖", "T-Rex", {"Tyrannosaurus Rex"}, {"t-rex"}, 2),
        make("🎉", "Party Popper", {"celebration", "party", "popper", "tada"}, {"party_popper", "tada"}, 3),
        make("🥳", "Partying Face", {"celebration", "hat", "horn", "party"}, {"partying_face"}, 0),
        make("🎊", "Confetti Ball", {"ball", "celebration", "confetti", "party"}, {"confetti_ball"}, 3),
        make("🪅", "Piñata", {"celebration", "party"}, {"pinata"}, 3),
    };
    return EmojiLibrary::unchecked(catalog);
}

QStringList glyphs(const std::vector<Emoji>& list)
{
    QStringList result;
    for (const Emoji& emoji : list)
        result.append(emoji.glyph);
    return result;
}

} // namespace

TEST(EmojiLibraryTest, WordsSplitAtWhiteSpaceAndTheTwelveSeparatorsOnly)
{
    const struct {
        const char* text;
        QStringList words;
    } cases[] = {
        {"Thumbs Up!", {"thumbs", "up"}},
        {":THUMBS_UP:", {"thumbs_up"}},
        {"t-rex, “dino” (big).", {"t-rex", "dino", "big"}},
        {"a;b'c\"d?e\u00A0f", {"a", "b", "c", "d", "e", "f"}},
        {"  ?!: ", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmojiLibrary::words(QString::fromUtf8(c.text)), c.words) << c.text;
}

TEST(EmojiLibraryTest, HyphenPartsFollowTheWords)
{
    EXPECT_EQ(EmojiLibrary::expandingHyphens({"t-rex", "dino", "-a--b-"}),
              (QStringList{"t-rex", "dino", "-a--b-", "t", "rex", "a", "b"}));
}

TEST(EmojiLibraryTest, TokensOfOneEmoji)
{
    const auto tokens = EmojiLibrary::makeTokens(make("👍", "Thumbs Up!", {"up-beat", "hand"}, {"Thumbs_Up", "+1"}));
    EXPECT_EQ(tokens.name, QStringLiteral("thumbs up"));
    EXPECT_EQ(tokens.nameWords, (QStringList{"thumbs", "up"}));
    EXPECT_EQ(tokens.keywordWords, (QStringList{"up-beat", "hand", "up", "beat"}));
    EXPECT_EQ(tokens.aliases, (QStringList{"thumbs_up", "+1"}));
    EXPECT_EQ(tokens.aliasWords, (QStringList{"thumbs", "up", "+1"}));
}

TEST(EmojiLibraryTest, SearchFindsByNameKeywordAndShortcodeInTierOrder)
{
    const EmojiLibrary library = fixtureLibrary();
    const struct {
        const char* query;
        QStringList expected;
    } cases[] = {
        // The exact tier first (the shortcode tada, then the name), then names, then keywords.
        {":tada:", {"🎉"}},
        {"tada", {"🎉"}},
        {"party popper", {"🎉"}},
        {"party_popper", {"🎉"}},
        {":party_popper:", {"🎉"}},
        {"party", {"🎉", "🥳", "🎊", "🪅"}},
        {"arty", {}},
        {"Thumbs_Up", {"👍"}},
        {":THUMBS_UP:", {"👍"}},
        {"thumbs up", {"👍"}},
        {"thumbs", {"👍"}},
        {"+1", {"👍"}},
        {"rex", {"🦖"}},
        {"t-rex", {"🦖"}},
        {"tyranno", {"🦖"}},
        // One word reaches the name, the other only a keyword: the keyword tier.
        {"party hat", {"🥳"}},
        {"celebration", {"🎉", "🥳", "🎊", "🪅"}},
        {"pinata", {"🪅"}},
        {"piñata", {"🪅"}},
        {"pin\u0303ata", {"🪅"}},
        {":", {}},
        {"?!", {}},
        {"  ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glyphs(library.search(QString::fromUtf8(c.query), {})), c.expected) << c.query;
}

TEST(EmojiLibraryTest, RecentsBreakTiesInScoreBeforeCatalogueOrder)
{
    const EmojiLibrary library = fixtureLibrary();
    // All four reach "celebration" through keywords only: the recent ones come first.
    EXPECT_EQ(glyphs(library.search("celebration", {"🪅", "😀", "🎊", "🪅"})),
              (QStringList{"🪅", "🎊", "🎉", "🥳"}));
    // A recent emoji of a worse tier stays behind the better tier.
    EXPECT_EQ(glyphs(library.search("party", {"🪅"})), (QStringList{"🎉", "🥳", "🪅", "🎊"}));
}

TEST(EmojiLibraryTest, RepeatedGlyphsStayAndTheIndexPointsToTheFirst)
{
    EmojiCatalog catalog;
    catalog.groups = {"Smileys"};
    catalog.emoji = {make("😀", "Grinning Face", {}, {"a"}), make("😀", "Grinning Again", {}, {"b"})};
    const EmojiLibrary library = EmojiLibrary::unchecked(catalog);
    EXPECT_EQ(library.emoji.size(), 2u);
    EXPECT_EQ(library.byGlyph.value(QStringLiteral("😀")), 0);
    EXPECT_EQ(library.tokens.size(), 2u);
}

TEST(EmojiLibraryTest, TheColourEmojiFontIsFoundAndDrawsOneGlyphPerEmoji)
{
    const auto font = EmojiLibrary::emojiFont();
    ASSERT_TRUE(font.has_value()) << "Noto Color Emoji is not installed (fonts-noto-color-emoji)";
    EXPECT_GT(font->referenceWidth, 0);
    const struct {
        const char* glyph;
        bool drawable;
    } cases[] = {
        {"👍", true},
        {"👍🏽", true},
        {"🧑‍🤝‍🧑", true},       // a joined sequence shaped into one glyph
        {"🏳️‍🌈", true},
        {"👍👍", false},       // two glyphs side by side
        {"A", false},          // a letter the emoji font does not have
        {"\U000F0000", false}, // a private-use code point
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmojiLibrary::isDrawable(QString::fromUtf8(c.glyph), *font), c.drawable) << c.glyph;
}

TEST(EmojiLibraryTest, OnlyTheNamedFamilyReadFromARealFontFileIsTheEmojiFont)
{
    const auto font = EmojiLibrary::emojiFont();
    ASSERT_TRUE(font.has_value());
    EXPECT_TRUE(QFileInfo(font->file()).isFile()) << font->file().toStdString();
    // fontconfig answers every family with some font; a substitute is not the emoji font.
    EXPECT_FALSE(EmojiFont::open(QStringLiteral("No Such Emoji Family")).has_value());
    EXPECT_FALSE(EmojiFont::openFile(QStringLiteral(VL_SOURCE_DIR "/scripts/packages-run.txt")).has_value());
    EXPECT_FALSE(EmojiFont::openFile(QStringLiteral("/nonexistent/font.ttf")).has_value());
    // The same file opened directly measures as the family does.
    const auto direct = EmojiFont::openFile(font->file());
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(direct->lineWidth(QStringLiteral("😀")), font->referenceWidth);
    EXPECT_EQ(direct->lineWidth(QStringLiteral("👍👍")), 2 * font->referenceWidth);
    EXPECT_FALSE(direct->lineWidth(QStringLiteral("A")).has_value());
}

TEST(EmojiLibraryTest, UndrawableEmojiGoAndAnUndrawableToneDropsAllFive)
{
    const auto font = EmojiLibrary::emojiFont();
    ASSERT_TRUE(font.has_value());
    EmojiCatalog catalog;
    catalog.groups = {"People", "Nothing"};
    Emoji thumbs = make("👍", "Thumbs Up", {}, {"thumbs_up"});
    thumbs.tones = {"👍🏻", "👍🏼", "👍🏽", "👍🏾", "👍🏿"};
    Emoji wave = make("👋", "Waving Hand", {}, {"wave"});
    wave.tones = {"👋🏻", "👋🏼", "👋👋", "👋🏾", "👋🏿"};
    catalog.emoji = {make("A", "Letter", {}, {"a"}), thumbs, wave, make("👍👍", "Two", {}, {"two"})};
    const EmojiLibrary library(catalog, *font);
    ASSERT_EQ(library.emoji.size(), 2u);
    EXPECT_EQ(library.emoji[0].tones.size(), 5);
    EXPECT_EQ(library.emoji[1].glyph, QStringLiteral("👋"));
    EXPECT_TRUE(library.emoji[1].tones.isEmpty());
    EXPECT_EQ(library.byGlyph.value(QStringLiteral("👋")), 1);
    EXPECT_EQ(library.groups, (QStringList{"People", "Nothing"}));
}

TEST(EmojiLibraryTest, TheCommittedCatalogueLoadsAndFindsWhatUsersType)
{
    const auto library = EmojiLibrary::load(QStringLiteral(VL_SOURCE_DIR "/share/vellumet/emoji.json"));
    ASSERT_TRUE(library.has_value());
    EXPECT_GT(library->emoji.size(), 1500u);
    const auto thumbs = library->search("thumbs", {});
    ASSERT_FALSE(thumbs.empty());
    EXPECT_EQ(thumbs.front().glyph, QStringLiteral("👍"));
    EXPECT_EQ(thumbs.front().tones.size(), 5);
    for (const char* query : {":tada:", "tada", "party popper"})
        EXPECT_EQ(library->search(query, {}).front().glyph, QStringLiteral("🎉")) << query;
    // "party" begins a word of several names; Party Popper is among them.
    EXPECT_TRUE(glyphs(library->search("party", {})).contains(QStringLiteral("🎉")));
    EXPECT_TRUE(library->search("arty", {}).empty());
}

TEST(EmojiLibraryTest, MissingOrMalformedFilesGiveNoLibrary)
{
    EXPECT_FALSE(EmojiLibrary::load(QStringLiteral("/nonexistent/emoji.json")).has_value());
    EXPECT_FALSE(EmojiLibrary::load(QStringLiteral(VL_SOURCE_DIR "/scripts/packages-run.txt")).has_value());
}
