// Matching, ranking, ordering, the top eight, keyword clashes and the spoken label.
#include "capabilities/snippets/search/snippet_search.h"

#include <gtest/gtest.h>

using namespace vl::snippets;
using Match = SnippetSearch::Match;

namespace {

QDateTime at(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC);
}

Snippet make(const QString& name, std::optional<QString> keyword = {}, const QString& text = {}, bool sensitive = false)
{
    return {QUuid::createUuid(), name, text, keyword, sensitive, at(0), at(0), {}, {}, {}};
}

QStringList names(const std::vector<Snippet>& list)
{
    QStringList result;
    for (const Snippet& s : list)
        result.append(s.name);
    return result;
}

TEST(SnippetSearchMatch, Table)
{
    struct Case {
        Snippet snippet;
        QString query;
        std::optional<Match> match;
    };
    const Case cases[] = {
        {make("x", ";ship"), ";ship", Match::keyword},
        {make("x", ";ship"), "ship", Match::keyword},
        {make("x", ";ship"), ";sh", Match::keywordPrefix},
        {make("x", ";ship"), "sh", Match::keywordPrefix},
        {make("x", ";ship"), "hip", std::nullopt},
        {make("x", "::"), "::", Match::keyword},
        {make("x", "::"), ":", Match::keywordPrefix},
        {make("Café"), "CAFE", Match::nameWords},
        {make("x", "Café"), "cafe", Match::keyword},
        {make("Support reply"), "rep sup", Match::nameWords},
        {make("Support reply"), "reply support", Match::nameWords},
        {make("Support reply"), "port", Match::name},
        {make("Support reply"), "ply sup", std::nullopt},
        {make("Bang!!"), "!!", Match::name},
        {make("Note", {}, "Find the Needle here"), "needle", Match::text},
        {make("Secret", {}, "needle", true), "needle", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SnippetSearch::match(c.snippet, c.query), c.match) << c.snippet.name.toStdString() << " / "
                                                                     << c.query.toStdString();
    EXPECT_EQ(SnippetSearch::matchFromRaw(4), Match::text);
    EXPECT_EQ(SnippetSearch::matchFromRaw(5), std::nullopt);
}

TEST(SnippetSearchOrder, RanksAndRecentUse)
{
    Snippet item10 = make("Item 10");
    Snippet item2 = make("Item 2");
    EXPECT_EQ(names(SnippetSearch::tabResults({item10, item2}, "item")), (QStringList{"Item 2", "Item 10"}));
    item10.lastUsedAt = at(-86400);
    EXPECT_EQ(names(SnippetSearch::tabResults({item2, item10}, "item")), (QStringList{"Item 10", "Item 2"}));
    EXPECT_EQ(names(SnippetSearch::libraryResults({item10, item2}, "  ")), (QStringList{"Item 2", "Item 10"}));

    Snippet earlier = make("same");
    Snippet later = make("Same");
    later.createdAt = at(5);
    earlier.createdAt = at(1);
    EXPECT_EQ(SnippetSearch::tabResults({later, earlier}, "same").front().id, earlier.id);
    Snippet twin = make("same");
    twin.createdAt = at(1);
    EXPECT_EQ(SnippetSearch::tabResults({earlier, twin}, "").front().id, earlier.id) << "stable: library order";
}

TEST(SnippetSearchOrder, TopEightLeaveOutWeakerMatches)
{
    std::vector<Snippet> library;
    library.push_back(make("Text only", {}, "zzq in the text"));
    for (int i = 0; i < 10; ++i)
        library.push_back(make(QStringLiteral("Azzq %1").arg(i)));
    const auto top = SnippetSearch::topMatches(library, " zzq ");
    ASSERT_EQ(top.size(), 8u);
    for (const Snippet& s : top)
        EXPECT_NE(s.name, QStringLiteral("Text only"));
    EXPECT_EQ(SnippetSearch::tabResults(library, "zzq").size(), 11u);
    EXPECT_TRUE(SnippetSearch::topMatches(library, "   ").empty());
    Snippet used = make("Used");
    used.lastUsedAt = at(3);
    library.push_back(used);
    EXPECT_EQ(SnippetSearch::tabResults(library, " ").front().name, QStringLiteral("Used"));
}

TEST(SnippetSearchClash, LostKeywordNotes)
{
    Snippet owner = make("Owner", "ship");
    Snippet lost = make("Lost");
    lost.lostKeyword = QStringLiteral("Ship");
    Snippet stillHas = make("Still", "other");
    stillHas.lostKeyword = QStringLiteral("ship");
    Snippet accent = make("Accent");
    accent.lostKeyword = QStringLiteral("café");
    Snippet plainCafe = make("Cafe", "cafe");
    const std::vector<Snippet> library{owner, lost, stillHas, accent, plainCafe};
    EXPECT_EQ(SnippetSearch::keywordClash(lost, library), QStringLiteral("Keyword also used by Owner"));
    EXPECT_EQ(SnippetSearch::keywordClash(stillHas, library), std::nullopt);
    EXPECT_EQ(SnippetSearch::keywordClash(accent, library), std::nullopt);
    EXPECT_EQ(SnippetSearch::keywordClashes(library), (std::map<QUuid, QString>{{lost.id, "Keyword also used by Owner"}}));
}

TEST(SnippetSearchLabel, SpokenRows)
{
    EXPECT_EQ(accessibilityLabel(make("Support reply", ";ship", "Thanks for\n  writing")),
              QStringLiteral("Support reply, keyword ;ship, Thanks for writing"));
    EXPECT_EQ(accessibilityLabel(make("Pin", {}, {}, true)), QStringLiteral("Pin, sensitive, text hidden"));
}

} // namespace
