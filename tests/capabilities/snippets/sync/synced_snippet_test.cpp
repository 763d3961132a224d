#include "capabilities/snippets/sync/synced_snippet.h"

#include <gtest/gtest.h>

using vl::snippets::Snippet;
using vl::snippets::SyncedSnippet;
using vl::sync::SyncValue;

namespace {

QDateTime atMsecs(qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC); }

Snippet sample()
{
    Snippet snippet;
    snippet.id = QUuid::fromString(QStringLiteral("0e2a6c1b-2b0f-4f7b-9e5b-1c2d3e4f5a6b"));
    snippet.name = QStringLiteral("Address");
    snippet.text = QStringLiteral("1 Main Street");
    snippet.keyword = QStringLiteral(";addr");
    snippet.createdAt = atMsecs(1714979289123);
    snippet.updatedAt = atMsecs(1714979300000);
    snippet.laterFields = {{QStringLiteral("colour"), QJsonValue(QStringLiteral("blue"))}};
    return snippet;
}

} // namespace

TEST(SyncedSnippetTest, DateTexts)
{
    EXPECT_EQ(SyncedSnippet::dateText(atMsecs(1714979289123)), QStringLiteral("2024-05-06T07:08:09.123Z"));
    EXPECT_EQ(SyncedSnippet::dateText(atMsecs(-500)), QStringLiteral("1969-12-31T23:59:59.500Z"));
    EXPECT_EQ(SyncedSnippet::date(SyncValue::string(QStringLiteral("2024-05-06T07:08:09.123Z"))), atMsecs(1714979289123));
    EXPECT_EQ(SyncedSnippet::date(SyncValue::string(QStringLiteral("2024-05-06T07:08:09Z"))), atMsecs(1714979289000));
    EXPECT_FALSE(SyncedSnippet::date(SyncValue::number(1)));
    EXPECT_FALSE(SyncedSnippet::date(SyncValue::string(QStringLiteral("yesterday"))));
}

TEST(SyncedSnippetTest, RecordIdsAreLowerCaseHyphenatedOnly)
{
    EXPECT_TRUE(SyncedSnippet::snippetID(QStringLiteral("0e2a6c1b-2b0f-4f7b-9e5b-1c2d3e4f5a6b")));
    EXPECT_FALSE(SyncedSnippet::snippetID(QStringLiteral("0E2A6C1B-2B0F-4F7B-9E5B-1C2D3E4F5A6B")));
    EXPECT_FALSE(SyncedSnippet::snippetID(QStringLiteral("0e2a6c1b2b0f4f7b9e5b1c2d3e4f5a6b")));
    EXPECT_FALSE(SyncedSnippet::snippetID(QStringLiteral("{0e2a6c1b-2b0f-4f7b-9e5b-1c2d3e4f5a6b}")));
    EXPECT_EQ(SyncedSnippet::recordID(sample().id), QStringLiteral("0e2a6c1b-2b0f-4f7b-9e5b-1c2d3e4f5a6b"));
}

TEST(SyncedSnippetTest, RoundTripsAndKeepsLaterFields)
{
    Snippet secret = sample();
    secret.isSensitive = true;
    secret.text.clear();
    secret.lastUsedAt = atMsecs(1714979400000);
    const SyncValue content = SyncedSnippet::value(secret, QStringLiteral("hunter2"));
    EXPECT_EQ(*content.member(QStringLiteral("text")), SyncValue::string(QStringLiteral("hunter2")));
    EXPECT_EQ(*content.member(QStringLiteral("colour")), SyncValue::string(QStringLiteral("blue")));
    EXPECT_EQ(content.member(QStringLiteral("lostKeyword")), nullptr);
    const auto read = SyncedSnippet::read(secret.id, content);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->snippet, secret);
    EXPECT_EQ(read->text, QStringLiteral("hunter2"));

    Snippet plain = sample();
    plain.laterFields[QStringLiteral("keyword")] = QJsonValue(QStringLiteral(";other"));
    const SyncValue written = SyncedSnippet::value(plain, plain.text);
    EXPECT_EQ(*written.member(QStringLiteral("keyword")), SyncValue::string(QStringLiteral(";addr")));
    EXPECT_TRUE(written.member(QStringLiteral("lastUsedAt"))->isNull());
}

TEST(SyncedSnippetTest, ReadingIsLenientWhereItMayBe)
{
    const QUuid id = sample().id;
    const auto object = [](std::initializer_list<std::pair<const QString, SyncValue>> members) {
        return SyncValue::object(SyncValue::Object(members));
    };
    const auto odd = SyncedSnippet::read(id, object({{QStringLiteral("name"), SyncValue::string(QStringLiteral("n"))},
                                                     {QStringLiteral("text"), SyncValue::string(QStringLiteral("t"))},
                                                     {QStringLiteral("sensitive"), SyncValue::string(QStringLiteral("true"))}}));
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->snippet.isSensitive);
    EXPECT_EQ(odd->snippet.text, QStringLiteral("t"));
    EXPECT_EQ(odd->snippet.createdAt, vl::snippets::snippetReferenceDate());
    EXPECT_EQ(odd->snippet.updatedAt, odd->snippet.createdAt);
    EXPECT_FALSE(SyncedSnippet::read(id, object({{QStringLiteral("name"), SyncValue::string(QStringLiteral("n"))}})));
    EXPECT_FALSE(SyncedSnippet::read(id, SyncValue::object({})));
    EXPECT_FALSE(SyncedSnippet::read(id, SyncValue::string(QStringLiteral("x"))));
}

TEST(SyncedSnippetTest, SignatureSeparatesEditsFromUse)
{
    Snippet a = sample();
    Snippet b = a;
    b.lastUsedAt = atMsecs(1714979500000);
    const SyncValue sa = SyncedSnippet::signature(a);
    const SyncValue sb = SyncedSnippet::signature(b);
    EXPECT_EQ(*sa.member(QStringLiteral("edit")), *sb.member(QStringLiteral("edit")));
    EXPECT_NE(*sa.member(QStringLiteral("used")), *sb.member(QStringLiteral("used")));
    EXPECT_EQ(sa.member(QStringLiteral("edit"))->asString()->size(), 32);
    Snippet c = a;
    c.text = QStringLiteral("2 Main Street");
    EXPECT_NE(*SyncedSnippet::signature(c).member(QStringLiteral("edit")), *sa.member(QStringLiteral("edit")));
    // A sensitive snippet's text never enters the signature.
    Snippet s1 = a, s2 = a;
    s1.isSensitive = s2.isSensitive = true;
    s1.text = QStringLiteral("x");
    s2.text = QStringLiteral("y");
    EXPECT_EQ(SyncedSnippet::signature(s1), SyncedSnippet::signature(s2));
}
