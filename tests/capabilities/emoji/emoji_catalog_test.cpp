// The catalogue decoder's shape rules, and the committed catalogue against what the generator
// script makes from the installed public data.
#include "capabilities/emoji/emoji_catalog.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using vl::emoji::EmojiCatalog;

namespace {

QByteArray catalogWith(const QByteArray& entries, const QByteArray& tail = R"(, "sources": {"emoji": "test"})")
{
    return R"({"groups": ["Smileys", "People"], "emoji": [)" + entries + "]" + tail + "}";
}

const QByteArray sixElements = R"(["😀", "Grinning Face", ["face"], ["grinning"], 0, "1.0"])";
const QByteArray sevenElements =
    R"(["👍", "Thumbs Up", [], ["thumbs_up", "+1"], 1, "0.6", ["👍🏻", "👍🏼", "👍🏽", "👍🏾", "👍🏿"]])";

} // namespace

TEST(EmojiCatalogTest, SixAndSevenElementEntriesDecode)
{
    const EmojiCatalog catalog = EmojiCatalog::decode(catalogWith(sixElements + "," + sevenElements));
    ASSERT_EQ(catalog.emoji.size(), 2u);
    EXPECT_EQ(catalog.groups, (QStringList{"Smileys", "People"}));
    EXPECT_EQ(catalog.sources.value("emoji"), QStringLiteral("test"));
    const auto& grinning = catalog.emoji[0];
    EXPECT_EQ(grinning.glyph, QStringLiteral("😀"));
    EXPECT_EQ(grinning.name, QStringLiteral("Grinning Face"));
    EXPECT_EQ(grinning.keywords, QStringList{"face"});
    EXPECT_EQ(grinning.aliases, QStringList{"grinning"});
    EXPECT_EQ(grinning.group, 0);
    EXPECT_EQ(grinning.version, QStringLiteral("1.0"));
    EXPECT_TRUE(grinning.tones.isEmpty());
    const auto& thumbs = catalog.emoji[1];
    EXPECT_EQ(thumbs.group, 1);
    EXPECT_EQ(thumbs.aliases, (QStringList{"thumbs_up", "+1"}));
    EXPECT_EQ(thumbs.tones, (QStringList{"👍🏻", "👍🏼", "👍🏽", "👍🏾", "👍🏿"}));
}

TEST(EmojiCatalogTest, EmptyEmojiListGivesNoEmojiAndTheGroups)
{
    const EmojiCatalog catalog = EmojiCatalog::decode(catalogWith(""));
    EXPECT_TRUE(catalog.emoji.empty());
    EXPECT_EQ(catalog.groups.size(), 2);
}

TEST(EmojiCatalogTest, EveryShapeErrorMakesTheWholeCatalogueMalformed)
{
    const struct {
        const char* what;
        QByteArray document;
    } cases[] = {
        {"no sources", catalogWith(sixElements, "")},
        {"sources not strings", catalogWith(sixElements, R"(, "sources": {"emoji": 1})")},
        {"no groups", R"({"emoji": [], "sources": {}})"},
        {"groups not strings", R"({"groups": [1], "emoji": [], "sources": {}})"},
        {"emoji not an array", R"({"groups": [], "emoji": {}, "sources": {}})"},
        {"entry an object", catalogWith(R"({"glyph": "😀"})")},
        {"root an array", "[]"},
        {"empty aliases", catalogWith(R"(["😀", "Grinning Face", [], [], 0, "1.0"])")},
        {"group equal to the group count", catalogWith(R"(["😀", "Grinning Face", [], ["g"], 2, "1.0"])")},
        {"negative group", catalogWith(R"(["😀", "Grinning Face", [], ["g"], -1, "1.0"])")},
        {"fractional group", catalogWith(R"(["😀", "Grinning Face", [], ["g"], 0.5, "1.0"])")},
        {"group as text", catalogWith(R"(["😀", "Grinning Face", [], ["g"], "0", "1.0"])")},
        {"five elements", catalogWith(R"(["😀", "Grinning Face", [], ["g"], 0])")},
        {"eight elements", catalogWith(R"(["😀", "Grinning Face", [], ["g"], 0, "1.0", ["a","b","c","d","e"], 1])")},
        {"four tones", catalogWith(R"(["👍", "Thumbs Up", [], ["g"], 0, "1.0", ["a","b","c","d"]])")},
        {"six tones", catalogWith(R"(["👍", "Thumbs Up", [], ["g"], 0, "1.0", ["a","b","c","d","e","f"]])")},
        {"version as number", catalogWith(R"(["😀", "Grinning Face", [], ["g"], 0, 1.0])")},
        {"keyword not text", catalogWith(R"(["😀", "Grinning Face", [1], ["g"], 0, "1.0"])")},
        {"one bad entry after a good one", catalogWith(sixElements + R"(, ["😀", "", [], [], 0, "1.0"])")},
    };
    for (const auto& c : cases)
        EXPECT_THROW(EmojiCatalog::decode(c.document), EmojiCatalog::Malformed) << c.what;
}

TEST(EmojiCatalogTest, BytesThatAreNotJsonPassOnTheParserError)
{
    EXPECT_THROW(EmojiCatalog::decode("{\"groups\": ["), EmojiCatalog::ParseError);
}

TEST(EmojiCatalogTest, CommittedCatalogueIsWhatTheScriptMakesFromTheInstalledData)
{
    const QString source = QStringLiteral(VL_SOURCE_DIR);
    QProcess script;
    script.start(QStringLiteral("/usr/bin/python3"), {source + QStringLiteral("/scripts/make_emoji_catalog.py"), "-"});
    ASSERT_TRUE(script.waitForFinished(120000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    const QByteArray made = script.readAllStandardOutput();
    QFile committed(source + QStringLiteral("/share/vellumet/emoji.json"));
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    const QByteArray kept = committed.readAll();
    EXPECT_GT(made.size(), 100000);
    EXPECT_TRUE(made == kept) << "share/vellumet/emoji.json differs from what scripts/make_emoji_catalog.py makes";
    // And it is a catalogue the program reads, with its sources named.
    const EmojiCatalog catalog = EmojiCatalog::decode(kept);
    EXPECT_GT(catalog.emoji.size(), 1500u);
    EXPECT_EQ(catalog.sources.keys(), (QStringList{"emoji", "keywords", "shortcodes"}));
    EXPECT_TRUE(catalog.sources.value("shortcodes").contains("python3-emoji"));
}
