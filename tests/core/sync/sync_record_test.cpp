#include "core/sync/sync_failure.h"
#include "core/sync/sync_record.h"

#include <gtest/gtest.h>

using namespace vl::sync;

TEST(SyncRecordTest, DeletionsCarryNullContent)
{
    const SyncChange a(QStringLiteral("settings"), QStringLiteral("k"), 3, true, SyncValue::string(QStringLiteral("x")));
    const SyncChange b(QStringLiteral("settings"), QStringLiteral("k"), 3, true, SyncValue::string(QStringLiteral("y")));
    EXPECT_TRUE(a.content.isNull());
    EXPECT_EQ(a, b);
    const SyncChange nullValue(QStringLiteral("settings"), QStringLiteral("k"), 3, false, SyncValue());
    EXPECT_TRUE(nullValue.content.isNull());
    EXPECT_NE(nullValue, a);

    const SyncRecord r(QStringLiteral("settings"), QStringLiteral("k"), 2, true, {}, SyncValue::boolean(true), std::nullopt);
    const SyncRecord s(QStringLiteral("settings"), QStringLiteral("k"), 2, true, {}, SyncValue::number(1), std::nullopt);
    EXPECT_TRUE(r.content.isNull());
    EXPECT_EQ(r, s);
    const SyncRecord withFields(QStringLiteral("settings"), QStringLiteral("k"), 2, true, {}, {}, QByteArray());
    EXPECT_NE(r, withFields); // an absent blob never equals a present one, even an empty one
}

TEST(SyncRecordTest, PushResultsCompareEveryField)
{
    const SyncPushResult plain{QStringLiteral("s"), QStringLiteral("k"), SyncPushResult::Status::conflict, {}, {}, {}};
    SyncPushResult withServer = plain;
    withServer.server = SyncRecord(QStringLiteral("s"), QStringLiteral("k"), 4, false, QStringLiteral("d"),
                                   SyncValue::number(1), std::nullopt);
    EXPECT_NE(plain, withServer);
    EXPECT_EQ(plain, plain);
}

TEST(SyncFailureTest, CategoriesAndEquality)
{
    struct Case {
        SyncFailure failure;
        const char* category;
    };
    const std::vector<Case> cases = {
        {SyncFailure::unexpected(15), "unexpected_15"}, {SyncFailure::unexpected(-1), "unexpected_-1"},
        {SyncFailure::unreachable(), "unreachable"},     {SyncFailure::signedOut(), "signed_out"},
        {SyncFailure::storageFull(), "storage_full"},    {SyncFailure::zoneDeleted(), "zone_deleted"},
        {SyncFailure::zonePurged(), "zone_purged"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.failure.category(), QString::fromUtf8(c.category));
    EXPECT_NE(SyncFailure::unexpected(1), SyncFailure::unexpected(2));
    EXPECT_EQ(SyncFailure::unreachable(), SyncFailure::unreachable());
    EXPECT_NE(SyncFailure::unreachable(), SyncFailure::signedOut());
}
