#include "core/capability_fixture.h"
#include "quicksearch/stores/application_usage_store.h"
#include "quicksearch/ranking/result_ranking.h"
#include "quicksearch/items/search_words.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace vl::quicksearch;

namespace {

const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// A usage store over a file written with the given records, its clock standing at kNow.
std::unique_ptr<ApplicationUsageStore> usageWith(const QTemporaryDir& dir, const ApplicationUsageRecords& records)
{
    const QString path = dir.filePath("application-usage.json");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(vl::support::encodeJson(records));
    file.close();
    return std::make_unique<ApplicationUsageStore>(path, nullptr, [] { return kNow; });
}

QuickSearchResult rankedApp(const QString& name)
{
    return QuickSearchResult::application("/usr/share/applications/" + name.toLower() + ".desktop", name);
}

class RankingTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::registerFixtureCatalog(); }
    QTemporaryDir dir;
};

std::vector<QString> names(const std::vector<QuickSearchItem>& items)
{
    std::vector<QString> out;
    for (const auto& item : items) {
        switch (item.kind()) {
        case QuickSearchItem::Kind::command: out.push_back("command:" + item.command()->id()); break;
        case QuickSearchItem::Kind::snippet: out.push_back("snippet:" + item.snippet()->name); break;
        case QuickSearchItem::Kind::emoji: out.push_back("emoji:" + item.emoji()->name); break;
        case QuickSearchItem::Kind::result: out.push_back(item.result()->displayName()); break;
        }
    }
    return out;
}

} // namespace

TEST(NameScore, Table)
{
    struct Case {
        QString name;
        QString query;
        qint64 score;
    };
    const std::vector<Case> cases{
        {"Visual Studio Code", "code", 5000},
        {"Visual Studio Code", "studio code", 2860},
        {"Visual Studio Code", "visual studio code", 10000},
        {"Calendar", "cal", 6000},
        {"Calendar", "lend", 3000 - 20 * 2},
        {"Calendar", "zzz", 1000},
        {"Café Bar", "CAFE", 6000},
        // The first occurrence inside a word, a later one at a word's start.
        {"Decode Code", "code", 5000},
        // Every occurrence inside a word: the first one's offset counts.
        {"Xcodex", "code", 3000 - 20 * 1},
        // An occurrence at a word's start that runs past the word's end.
        {"Re code-x", "code-", 3000 - 20 * 3},
        {"Calendar", "calendars", 1000},
        {"Calendar", "", 6000},
        {"", "", 10000},
        {"", "a", 1000},
        // A character outside the basic plane counts once.
        {QStringLiteral("\U0001F600ab"), "b", 3000 - 20 * 2},
        {QStringLiteral("a\U0001F600 code"), "code", 5000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameScore(foldForSearch(c.name), foldForSearch(c.query)), c.score) << c.name.toStdString();
    // Offsets beyond 100 count as 100.
    EXPECT_EQ(nameScore(QString(150, u'x') + "abc", "abc"), 1000);
}

// The score as the rules read, word by word, against generated names and queries over a small
// alphabet (so that every case occurs), with separators and a character outside the basic plane.
TEST(NameScore, AgreesWithTheRulesOverGeneratedNames)
{
    const QStringList alphabet{"a", "b", "c", " ", "-", QStringLiteral("\U0001F600")};
    const auto reference = [](const QString& name, const QString& query) -> qint64 {
        if (name == query)
            return 10000;
        if (name.startsWith(query))
            return 6000;
        for (const QString& word : splitIntoWords(name)) {
            if (word.startsWith(query))
                return 5000;
        }
        const qsizetype index = name.indexOf(query);
        const qint64 offset = index < 0 ? 100 : std::min<qint64>(QStringView(name).left(index).toUcs4().size(), 100);
        return 3000 - 20 * offset;
    };
    QRandomGenerator random(11);
    const auto make = [&](int maxLength) {
        QString text;
        for (int i = int(random.bounded(maxLength + 1)); i > 0; --i)
            text += alphabet.at(int(random.bounded(alphabet.size())));
        return text;
    };
    for (int i = 0; i < 20000; ++i) {
        const QString name = make(10);
        const QString query = make(3);
        ASSERT_EQ(nameScore(name, query), reference(name, query))
            << "name \"" << name.toStdString() << "\" query \"" << query.toStdString() << "\"";
    }
}

TEST_F(RankingTest, NameMatchedCommandSitsBetweenExactResultsWithAndWithoutUsage)
{
    // "plugins" matches the Plugins command by name (10500).
    RankingInput input;
    input.query = "plugins";
    input.commands = {QuickSearchCommand::plugins()};
    input.results = {rankedApp("Plugins")};
    EXPECT_EQ(names(rankQuickSearchItems(input)), (std::vector<QString>{"command:plugins", "Plugins"}));

    // The same result opened once today: 10000 + 1500 + 1000 beats the command.
    const auto usage = usageWith(dir, {{rankedApp("Plugins").usageKey(), {1, kNow.addSecs(-3600)}}});
    input.usage = usage.get();
    EXPECT_EQ(names(rankQuickSearchItems(input)), (std::vector<QString>{"Plugins", "command:plugins"}));
}

TEST_F(RankingTest, KeywordAndPrefixCommandsSortBelowEveryResultWithoutUsage)
{
    RankingInput input;
    input.query = "prefs";
    input.commands = {QuickSearchCommand::vellumetSettings()};
    input.results = {rankedApp("Nothing Alike")}; // 1000: not found, still listed
    EXPECT_EQ(names(rankQuickSearchItems(input)), (std::vector<QString>{"Nothing Alike", "command:vellumetSettings"}));
    input.query = "ext";
    input.commands = {QuickSearchCommand::plugins()};
    EXPECT_EQ(names(rankQuickSearchItems(input)), (std::vector<QString>{"Nothing Alike", "command:plugins"}));
}

TEST_F(RankingTest, EqualScoresKeepTheirGroupsAndOrder)
{
    RankingInput input;
    input.query = "zz";
    input.results = {rankedApp("B"), rankedApp("A"), rankedApp("C")};
    EXPECT_EQ(names(rankQuickSearchItems(input)), (std::vector<QString>{"B", "A", "C"}));

    // A name-matched command (10500) with a result pushed to 10500 by usage: the command comes
    // first; a keyword command pushed to the same score by usage comes after the result.
    QuickSearchAction heat;
    heat.action.id = "heat";
    heat.title = "Heat";
    heat.action.keywords = {"plugins"};
    const auto usage = usageWith(dir, {{rankedApp("Plugins Pro").usageKey(), {3, kNow.addYears(-1)}},
                                       {"action:heat", {6, kNow.addYears(-1)}}});
    // Plugins Pro: 6000 + 4500 = 10500; heat: 900 + 9000 = 9900.
    input.query = "plugins";
    input.results = {rankedApp("Plugins Pro")};
    input.commands = {QuickSearchCommand::plugins()};
    input.actions = {heat};
    input.usage = usage.get();
    EXPECT_EQ(names(rankQuickSearchItems(input)),
              (std::vector<QString>{"command:plugins", "Plugins Pro", "command:heat"}));
}

TEST_F(RankingTest, SnippetsEmojiAndFilesInTheirBlocks)
{
    RankingInput input;
    input.query = "sig";
    input.results = {rankedApp("Signal")};
    input.commands = {QuickSearchCommand::plugins()};
    for (int i = 0; i < 10; ++i)
        input.snippets.push_back({QString::number(i), QStringLiteral("s%1").arg(i), std::nullopt, false});
    input.snippets[3].keyword = QStringLiteral("SÍG");
    input.snippets[9].keyword = QStringLiteral("sig"); // ninth or later: never listed
    input.emoji = {{"✍️", "✍️", "writing"}};
    input.unrankedResults = {QuickSearchResult::file("/home/u/signature.txt")};
    // The keyword is matched against the query as typed, blanks around it aside.
    for (const char* typed : {"sig", " sig ", "\tsig  "}) {
        input.query = QString::fromUtf8(typed);
        EXPECT_EQ(names(rankQuickSearchItems(input)),
                  (std::vector<QString>{"snippet:s3", "Signal", "snippet:s0", "snippet:s1", "snippet:s2", "snippet:s4",
                                        "snippet:s5", "snippet:s6", "snippet:s7", "emoji:writing", "signature"}))
            << "query \"" << typed << '"';
    }
}

TEST_F(RankingTest, WithoutAUsageStoreNoBonus)
{
    RankingInput input;
    input.query = "a";
    input.results = {rankedApp("Xa"), rankedApp("A")};
    EXPECT_EQ(names(rankQuickSearchItems(input)), (std::vector<QString>{"A", "Xa"}));
}

TEST(LimitEmoji, KeepsTheFirstSixUnlessAllAreWanted)
{
    std::vector<QuickSearchItem> items;
    for (int i = 0; i < 8; ++i)
        items.push_back(QuickSearchItem{QuickSearchEmoji{QString::number(i), QString::number(i), QString::number(i)}});
    items.insert(items.begin() + 7, QuickSearchItem{QuickSearchResult::file("/f")});
    const auto limited = limitEmojiResults(items, false);
    ASSERT_EQ(limited.size(), 7u);
    EXPECT_EQ(limited.back().kind(), QuickSearchItem::Kind::result);
    EXPECT_EQ(limited[5].emoji()->name, "5");
    EXPECT_EQ(limitEmojiResults(items, true), items);
}
