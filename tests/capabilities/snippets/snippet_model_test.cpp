// The snippet element's reading and writing, the draft's problems and the editor request.
#include "capabilities/snippets/model/snippet.h"
#include "capabilities/snippets/model/snippet_draft.h"
#include "capabilities/snippets/model/snippet_sync_journal.h"
#include "support/coding.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace vl::snippets;
using vl::support::Decoder;

namespace {

const QString idText = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

Snippet read(const QByteArray& json)
{
    return Decoder(QJsonDocument::fromJson(json).object()).decode<Snippet>();
}

QJsonObject written(const Snippet& snippet)
{
    return snippet.toJson().toObject();
}

TEST(SnippetCoding, MinimalElementTakesEveryDefault)
{
    const Snippet snippet = read(R"({"id":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0","name":"Hi"})");
    EXPECT_EQ(snippet.id, QUuid::fromString(idText));
    EXPECT_EQ(snippet.text, QString());
    EXPECT_EQ(snippet.keyword, std::nullopt);
    EXPECT_FALSE(snippet.isSensitive);
    EXPECT_EQ(snippet.createdAt, snippetReferenceDate());
    EXPECT_EQ(snippet.updatedAt, snippetReferenceDate());
    EXPECT_EQ(snippet.lastUsedAt, std::nullopt);
    EXPECT_EQ(snippet.lostKeyword, std::nullopt);
    EXPECT_TRUE(snippet.laterFields.empty());
    EXPECT_EQ(written(snippet).value(QStringLiteral("id")).toString(), idText);
}

TEST(SnippetCoding, SensitiveElementNeverCarriesItsText)
{
    const Snippet snippet = read(R"({"id":")" + idText.toUtf8() + R"(","name":"Pin","isSensitive":true,"text":"1234"})");
    EXPECT_EQ(snippet.text, QString());
    EXPECT_FALSE(written(snippet).contains(QStringLiteral("text")));
    Snippet withText = snippet;
    withText.text = QStringLiteral("leak");
    EXPECT_FALSE(QJsonDocument(written(withText)).toJson().contains("leak"));
}

TEST(SnippetCoding, FieldRulesTable)
{
    struct Case {
        const char* json;
        bool reads;
        const char* about;
    };
    const Case cases[] = {
        {R"({"id":"X","name":"a"})", false, "an id that is no UUID"},
        {R"({"name":"a"})", false, "no id"},
        {R"({"id":"ID"})", false, "no name"},
        {R"({"id":"ID","name":"a","isSensitive":"yes"})", false, "isSensitive as text"},
        {R"({"id":"ID","name":"a","keyword":3})", false, "keyword as number"},
        {R"({"id":"ID","name":"a","isSensitive":true,"text":5})", true, "a sensitive element's text is not looked at"},
        {R"({"id":"ID","name":"a","laterFields":"x"})", true, "laterFields as text"},
        {R"({"id":"ID","name":"a","laterFields":[1]})", true, "laterFields as array"},
        {R"({"id":"ID","name":"a","keyword":null,"lastUsedAt":null})", true, "nulls"},
        {R"({"id":"ID","name":"a","unknown":1})", true, "unknown keys"},
    };
    for (const Case& c : cases) {
        QByteArray json(c.json);
        json.replace("\"ID\"", ("\"" + idText + "\"").toUtf8());
        bool reads = true;
        try {
            read(json);
        } catch (const std::exception&) {
            reads = false;
        }
        EXPECT_EQ(reads, c.reads) << c.about;
    }
}

TEST(SnippetCoding, DatesOptionalsAndLaterFieldsSurvive)
{
    const Snippet snippet = read(R"({"id":")" + idText.toUtf8()
                                 + R"(","name":"a","createdAt":-12.5,"keyword":"","lostKeyword":"old",)"
                                   R"("lastUsedAt":100,"laterFields":{"color":{"r":1},"n":2.5}})");
    EXPECT_EQ(snippet.updatedAt, snippet.createdAt);
    EXPECT_EQ(vl::support::toReferenceSeconds(snippet.createdAt), -12.5);
    const QJsonObject json = written(snippet);
    EXPECT_EQ(json.value(QStringLiteral("keyword")).toString(QStringLiteral("absent")), QString());
    EXPECT_EQ(json.value(QStringLiteral("lostKeyword")).toString(), QStringLiteral("old"));
    EXPECT_EQ(json.value(QStringLiteral("laterFields")).toObject().value(QStringLiteral("color")).toObject(),
              QJsonObject({{QStringLiteral("r"), 1}}));
    EXPECT_EQ(json.value(QStringLiteral("laterFields")).toObject().value(QStringLiteral("n")).toDouble(), 2.5);
    EXPECT_EQ(Decoder(json).decode<Snippet>(), snippet);

    Snippet plain = snippet;
    plain.laterFields.clear();
    plain.keyword.reset();
    EXPECT_FALSE(written(plain).contains(QStringLiteral("laterFields")));
    EXPECT_FALSE(written(plain).contains(QStringLiteral("keyword")));
    EXPECT_NE(plain, snippet);
    Snippet lost = snippet;
    lost.lostKeyword.reset();
    EXPECT_NE(lost, snippet);
}

TEST(SnippetDraftProblem, Table)
{
    using P = SnippetDraft::Problem;
    struct Case {
        SnippetDraft draft;
        QStringList inUse;
        std::optional<P> problem;
        const char* about;
    };
    const Case cases[] = {
        {{"  ", "a b", "t", false}, {}, P::missingName, "the name is checked first"},
        {{"n", "a b", "t", false}, {}, P::keywordHasSpaces, "inner space"},
        {{"n", "a\tb", "t", false}, {}, P::keywordHasSpaces, "inner tab"},
        {{"n", "a\u00A0b", "t", false}, {}, P::keywordHasSpaces, "inner no-break space"},
        {{"n", " ;Ship ", "t", false}, {";ship"}, P::keywordInUse, "case and blanks around"},
        {{"n", "   ", "t", false}, {""}, std::nullopt, "spaces only are no keyword"},
        {{"n", "k", " \n\t ", false}, {}, P::missingText, "blank text"},
        {{"n", "k", " x ", false}, {"kk"}, std::nullopt, "one letter between spaces"},
        {{"n", "", "", true}, {}, P::missingText, "a sensitive draft needs its text too"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.draft.problem(c.inUse), c.problem) << c.about;
    EXPECT_EQ((SnippetDraft{"n", " \u2003;ship\n", "t", false}.normalizedKeyword()), QStringLiteral(";ship"));
    EXPECT_EQ(message(P::keywordHasSpaces), QStringLiteral("A keyword can\u2019t contain spaces."));
}

TEST(SnippetEditorRequestTest, Identity)
{
    EXPECT_EQ(SnippetEditorRequest::makeNew().id(), QStringLiteral("new"));
    const QUuid id = QUuid::fromString(idText.toLower());
    EXPECT_EQ(SnippetEditorRequest::edit(id).id(), idText);
    EXPECT_EQ(SnippetEditorRequest::edit(id), SnippetEditorRequest::edit(QUuid::fromString(idText)));
}

TEST(SnippetSyncJournalTest, NotesChangesAndRoundTrips)
{
    Snippet a{QUuid::createUuid(), "a", "t", {}, false, snippetReferenceDate(), snippetReferenceDate(), {}, {}, {}};
    Snippet b = a;
    b.id = QUuid::createUuid();
    Snippet a2 = a;
    a2.text = QStringLiteral("changed");
    SnippetSyncJournal journal;
    journal.noteChanges({a, b}, {a2});
    EXPECT_EQ(journal.pending.changed, std::set<QUuid>{a.id});
    EXPECT_EQ(journal.pending.deleted, std::set<QUuid>{b.id});
    journal.digest = SnippetSyncJournal::digestOf({a});
    journal.startsOver = true;
    EXPECT_EQ(SnippetSyncJournal::fromJsonBytes(journal.toJsonBytes()), journal);
    EXPECT_EQ(SnippetSyncJournal::fromJsonBytes("nonsense"), SnippetSyncJournal{});
    EXPECT_EQ(SnippetSyncJournal::digestOf({a}), SnippetSyncJournal::digestOf({a}));
    EXPECT_NE(SnippetSyncJournal::digestOf({a}), SnippetSyncJournal::digestOf({a2}));
}

} // namespace
