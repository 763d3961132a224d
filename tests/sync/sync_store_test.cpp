#include "sync/sync_store.h"

#include "core/sync/sync_failure.h"
#include "platform/user_defaults.h"
#include "support/log.h"

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <limits>

using namespace vl::sync;
using vl::platform::DefaultsValue;

namespace {

class SyncStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<vl::platform::UserDefaults>(dir.filePath(QStringLiteral("app.json")));
        store = std::make_unique<SyncStore>(*defaults);
    }
    QTemporaryDir dir;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    std::unique_ptr<SyncStore> store;
};

} // namespace

TEST_F(SyncStoreTest, StateReadsEmptyWhenMissingOrUnreadable)
{
    EXPECT_EQ(store->state(), SyncState());
    defaults->set(SyncStore::kState, DefaultsValue(QByteArray("{not json")));
    EXPECT_EQ(store->state(), SyncState());
    SyncState state;
    state.build = QStringLiteral("7");
    state.ledgers[QStringLiteral("settings")][QStringLiteral("a")] = SyncLedgerEntry{2, SyncValue::number(1), {}};
    EXPECT_TRUE(store->setState(state));
    EXPECT_EQ(store->state(), state);
}

TEST_F(SyncStoreTest, AStateWithoutJsonFormKeepsTheStoredOne)
{
    SyncState good;
    good.build = QStringLiteral("1");
    good.ledgers[QStringLiteral("settings")][QStringLiteral("a")] = SyncLedgerEntry{4, SyncValue::number(1), {}};
    ASSERT_TRUE(store->setState(good));
    SyncState bad = good;
    bad.ledgers[QStringLiteral("settings")][QStringLiteral("b")] =
        SyncLedgerEntry{1, SyncValue::number(std::numeric_limits<double>::infinity()), {}};
    EXPECT_FALSE(store->setState(bad));
    // Erasing it would make the next pass take every cloud value over unsynced local edits.
    EXPECT_EQ(store->state(), good);
}

TEST_F(SyncStoreTest, DeviceIdIsMadeOnceAndKeptAsStored)
{
    const QString made = store->deviceID();
    EXPECT_FALSE(QUuid::fromString(made).isNull());
    EXPECT_EQ(made, made.toLower());
    EXPECT_EQ(store->deviceID(), made);
    const QString upper = QStringLiteral("0E2A6C1B-2B0F-4F7B-9E5B-1C2D3E4F5A6B");
    defaults->set(SyncStore::kDeviceID, DefaultsValue(upper));
    EXPECT_EQ(store->deviceID(), upper);
    defaults->set(SyncStore::kDeviceID, DefaultsValue(QStringLiteral("x")));
    const QString replaced = store->deviceID();
    EXPECT_NE(replaced, QStringLiteral("x"));
    EXPECT_EQ(defaults->string(SyncStore::kDeviceID), replaced);
}

TEST_F(SyncStoreTest, SwitchesAndStopReasons)
{
    store->setCollectionsOff({});
    EXPECT_EQ(defaults->stringArray(SyncStore::kCollectionsOff), QStringList());
    store->setCollectionsOff({QStringLiteral("snippets"), QStringLiteral("settings")});
    EXPECT_EQ(defaults->stringArray(SyncStore::kCollectionsOff), (QStringList{QStringLiteral("settings"), QStringLiteral("snippets")}));
    store->setStopped(SyncStore::Stop::otherAccount);
    EXPECT_EQ(defaults->string(SyncStore::kStopped), QStringLiteral("account"));
    store->setStopped(std::nullopt);
    EXPECT_FALSE(defaults->contains(SyncStore::kStopped));
    EXPECT_EQ(SyncStore::stopFromString(QStringLiteral("deleted")), SyncStore::Stop::deletedElsewhere);
    EXPECT_EQ(SyncStore::stopFromString(QStringLiteral("purged")), SyncStore::Stop::purged);
    EXPECT_EQ(SyncStore::stopFromString(QStringLiteral("Deleted")), std::nullopt);
}

TEST(SyncLogTest, WritesExactLines)
{
    vl::support::ScopedLogCapture capture;
    SyncLog log;
    log.note(QStringLiteral("account"), 1);
    log.failed(QStringLiteral("pass"), SyncFailure::storageFull());
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].category, QStringLiteral("sync"));
    EXPECT_EQ(records[0].level, vl::support::LogLevel::info);
    EXPECT_EQ(records[0].message, QStringLiteral("sync stage=account count=1"));
    EXPECT_EQ(records[1].level, vl::support::LogLevel::error);
    EXPECT_EQ(records[1].message, QStringLiteral("sync failed stage=pass category=storage_full"));
}
