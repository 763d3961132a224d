#include "core/sync/sync_state.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vl::sync;

namespace {

QJsonObject object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

SyncState decoded(const char* json) { return SyncState::decode(vl::support::Decoder(object(json))); }

SyncState sampleState()
{
    SyncState state;
    state.cloud = QByteArray("pos\x01", 4);
    state.build = QStringLiteral("42");
    state.ledgers[QStringLiteral("settings")][QStringLiteral("a")] = SyncLedgerEntry{3, SyncValue::number(1), QByteArray("sf")};
    state.ledgers[QStringLiteral("settings")][QStringLiteral("b")] = SyncLedgerEntry{1, SyncValue(), std::nullopt};
    state.tooLarge[QStringLiteral("snippets")][QStringLiteral("x")] = SyncValue::string(QStringLiteral("big"));
    state.skipped = {QStringLiteral("snippets")};
    state.retry = SyncRetry{std::nullopt, {QStringLiteral("shortcuts")}, 2,
                            QDateTime(QDate(2024, 1, 1), QTime(10, 1), Qt::UTC)};
    return state;
}

} // namespace

TEST(SyncStateTest, EmptyStateHasExactlyTheRequiredKeys)
{
    const QJsonObject json = SyncState().toJson().toObject();
    EXPECT_EQ(json.keys(), (QStringList{QStringLiteral("build"), QStringLiteral("ledgers"), QStringLiteral("skipped"),
                                        QStringLiteral("tooLarge")}));
    EXPECT_EQ(json.value(QStringLiteral("build")).toString(), QString());
    EXPECT_TRUE(json.value(QStringLiteral("ledgers")).toObject().isEmpty());
}

TEST(SyncStateTest, RoundTripsEveryField)
{
    const SyncState state = sampleState();
    const QJsonObject json = state.toJson().toObject();
    EXPECT_EQ(SyncState::decode(vl::support::Decoder(json)), state);
    const QJsonObject entryB = json[QStringLiteral("ledgers")][QStringLiteral("settings")][QStringLiteral("b")].toObject();
    EXPECT_TRUE(entryB.contains(QStringLiteral("value")));
    EXPECT_TRUE(entryB.value(QStringLiteral("value")).isNull());
    EXPECT_FALSE(entryB.contains(QStringLiteral("systemFields")));
}

TEST(SyncStateTest, DecodingIsStrictButLenientAboutRetry)
{
    struct Case {
        const char* name;
        const char* json;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"no skipped", R"({"build":"","ledgers":{},"tooLarge":{}})", true},
        {"extra key", R"({"build":"","ledgers":{},"tooLarge":{},"extra":1})", true},
        {"no build", R"({"ledgers":{},"tooLarge":{}})", false},
        {"no ledgers", R"({"build":"","tooLarge":{}})", false},
        {"entry without value", R"({"build":"","ledgers":{"s":{"a":{"version":1}}},"tooLarge":{}})", false},
        {"fractional version", R"({"build":"","ledgers":{"s":{"a":{"version":1.5,"value":1}}},"tooLarge":{}})", false},
        {"null system fields", R"({"build":"","ledgers":{"s":{"a":{"version":1,"value":null,"systemFields":null}}},"tooLarge":{}})",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.decodes)
            EXPECT_NO_THROW(decoded(c.json));
        else
            EXPECT_THROW(decoded(c.json), vl::support::DecodingError);
    }
    const SyncState withBadRetry = decoded(R"({"build":"7","ledgers":{"s":{"a":{"version":1,"value":2}}},"tooLarge":{},)"
                                           R"("skipped":["x"],"retry":{"kinds":["s"],"after":0}})");
    EXPECT_FALSE(withBadRetry.retry);
    EXPECT_EQ(withBadRetry.build, QStringLiteral("7"));
    EXPECT_EQ(withBadRetry.skipped, std::set<QString>{QStringLiteral("x")});
    EXPECT_EQ(withBadRetry.ledgers.at(QStringLiteral("s")).at(QStringLiteral("a")).value, SyncValue::number(2));
    EXPECT_FALSE(decoded(R"({"build":"","ledgers":{},"tooLarge":{},"retry":"soon"})").retry);
}

TEST(SyncStateTest, NoteBuildClearsOnlyThePosition)
{
    SyncState state = sampleState();
    state.noteBuild(QStringLiteral("42"));
    EXPECT_EQ(state, sampleState());
    state.noteBuild(QStringLiteral("43"));
    SyncState expected = sampleState();
    expected.cloud.reset();
    expected.build = QStringLiteral("43");
    EXPECT_EQ(state, expected);
}
