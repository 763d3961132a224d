#include "sync/sync_engine.h"

#include "platform/user_defaults.h"
#include "support/log.h"
#include "sync/fixtures/await_task.h"
#include "sync/fixtures/fake_sync_cloud.h"
#include "sync/fixtures/memory_collection.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::sync;
using vl::test::FakeSyncCloud;
using vl::test::MemoryCollection;

namespace {

SyncValue n(double d) { return SyncValue::number(d); }

class SyncEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<vl::platform::UserDefaults>(dir.filePath(QStringLiteral("app.json")));
        store = std::make_shared<SyncStore>(*defaults);
        cloud = std::make_shared<FakeSyncCloud>();
        cloud->zoneExists = true;
        engine = makeEngine(QStringLiteral("100"));
    }

    std::unique_ptr<SyncEngine> makeEngine(const QString& build)
    {
        SyncEngine::Parts parts;
        parts.cloud = cloud;
        parts.store = store;
        parts.collections = {&settings, &snippets};
        parts.now = [this] { return now; };
        parts.build = build;
        return std::make_unique<SyncEngine>(std::move(parts));
    }

    void run(bool join = false) { vl::test::awaitTask(engine->run(join)); }

    std::optional<SyncFailure> runFailing()
    {
        try {
            run();
        } catch (const SyncFailure& failure) {
            return failure;
        }
        return std::nullopt;
    }

    QStringList syncLines() const { return capture.messages(QStringLiteral("sync")); }

    QTemporaryDir dir;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    std::shared_ptr<SyncStore> store;
    std::shared_ptr<FakeSyncCloud> cloud;
    MemoryCollection settings{QStringLiteral("settings"), QStringLiteral("Settings")};
    MemoryCollection snippets{QStringLiteral("snippets"), QStringLiteral("Snippets")};
    QDateTime now = QDateTime(QDate(2024, 1, 1), QTime(10, 0), Qt::UTC);
    std::unique_ptr<SyncEngine> engine;
    vl::support::ScopedLogCapture capture;
};

} // namespace

TEST_F(SyncEngineTest, QuietPassFetchesOnceAndSendsNothing)
{
    run();
    EXPECT_EQ(cloud->fetchCount, 1);
    EXPECT_EQ(cloud->sendCount, 0);
    EXPECT_TRUE(defaults->contains(SyncStore::kState));
    EXPECT_EQ(store->state().build, QStringLiteral("100"));
}

TEST_F(SyncEngineTest, SendsLocalValuesAndTakesRemoteOnes)
{
    settings.values[QStringLiteral("a")] = n(1);
    cloud->put(QStringLiteral("settings"), QStringLiteral("b"), n(2));
    run();
    EXPECT_EQ(settings.values.at(QStringLiteral("b")), n(2));
    ASSERT_TRUE(cloud->record(QStringLiteral("settings"), QStringLiteral("a")));
    EXPECT_EQ(cloud->record(QStringLiteral("settings"), QStringLiteral("a"))->content, n(1));
    EXPECT_EQ(cloud->record(QStringLiteral("settings"), QStringLiteral("a"))->device, store->deviceID());
    const SyncState state = store->state();
    EXPECT_EQ(state.ledgers.at(QStringLiteral("settings")).at(QStringLiteral("a")).version, 1);
    EXPECT_EQ(state.ledgers.at(QStringLiteral("settings")).at(QStringLiteral("a")).systemFields, QByteArray("fields-1"));

    // Nothing changed: the next pass sends nothing.
    run();
    EXPECT_EQ(cloud->sendCount, 1);
}

TEST_F(SyncEngineTest, ThreeConflictRoundsThenGivesUpQuietly)
{
    // Edited here since version 1; the cloud answers every save with that same version 1.
    SyncState state;
    state.ledgers[QStringLiteral("settings")][QStringLiteral("a")] = SyncLedgerEntry{1, n(1), QByteArray("fields-1")};
    store->setState(state);
    cloud->put(QStringLiteral("settings"), QStringLiteral("a"), n(1));
    settings.values[QStringLiteral("a")] = n(3);
    cloud->alwaysConflict = true;
    EXPECT_NO_THROW(run());
    EXPECT_EQ(cloud->sendCount, 3);
    EXPECT_TRUE(syncLines().contains(QStringLiteral("sync stage=conflict-rounds count=3")));
}

TEST_F(SyncEngineTest, ConflictRoundFollowsTheServerRecord)
{
    // The ledger knows version 1; another computer saved version 2 meanwhile and this one edited.
    SyncState state;
    state.ledgers[QStringLiteral("settings")][QStringLiteral("a")] = SyncLedgerEntry{1, n(1), QByteArray("fields-1")};
    state.cloud = QByteArray::number(99);
    state.build = QStringLiteral("100");
    store->setState(state);
    cloud->put(QStringLiteral("settings"), QStringLiteral("a"), n(1));
    cloud->put(QStringLiteral("settings"), QStringLiteral("a"), n(7));
    settings.values[QStringLiteral("a")] = n(3);
    run();
    // The local edit survives and goes out on top of the server's version.
    EXPECT_EQ(cloud->record(QStringLiteral("settings"), QStringLiteral("a"))->content, n(3));
    EXPECT_EQ(cloud->record(QStringLiteral("settings"), QStringLiteral("a"))->version, 3);
    EXPECT_EQ(cloud->sendCount, 2);
}

TEST_F(SyncEngineTest, EncryptedDataResetRecreatesTheZoneOnce)
{
    SyncState state;
    state.cloud = QByteArray("5");
    state.build = QStringLiteral("100");
    state.ledgers[QStringLiteral("settings")][QStringLiteral("a")] = SyncLedgerEntry{7, n(1), QByteArray("s")};
    state.ledgers[QStringLiteral("snippets")][QStringLiteral("x")] = SyncLedgerEntry{2, n(1), QByteArray("s")};
    state.tooLarge[QStringLiteral("settings")][QStringLiteral("big")] = n(1);
    state.skipped = {QStringLiteral("other")};
    state.retry = SyncRetry{std::nullopt, {QStringLiteral("nothing")}, 1, now};
    store->setState(state);
    settings.values[QStringLiteral("a")] = n(1);
    snippets.values[QStringLiteral("x")] = n(1);
    cloud->deletions = {SyncZoneDeletion::encryptedDataReset};
    run();
    EXPECT_EQ(cloud->createCount, 1);
    EXPECT_EQ(cloud->stopCount, 1);
    ASSERT_EQ(cloud->fetchPositions.size(), 2u);
    EXPECT_EQ(cloud->fetchPositions[1], std::nullopt);
    // Keyed values are kept at version 0, so they go out again as new records.
    EXPECT_EQ(cloud->record(QStringLiteral("settings"), QStringLiteral("a"))->version, 1);
    const SyncState after = store->state();
    EXPECT_TRUE(after.skipped.empty());
    EXPECT_FALSE(after.retry);
    EXPECT_TRUE(after.tooLarge.empty());
    EXPECT_TRUE(syncLines().contains(QStringLiteral("sync stage=zone-recreated count=1")));

    cloud->deletions = {SyncZoneDeletion::encryptedDataReset, SyncZoneDeletion::encryptedDataReset};
    EXPECT_EQ(runFailing(), SyncFailure::zoneDeleted());
}

TEST_F(SyncEngineTest, ZoneReportsEndThePass)
{
    cloud->deletions = {SyncZoneDeletion::deleted};
    EXPECT_EQ(runFailing(), SyncFailure::zoneDeleted());
    cloud->deletions = {SyncZoneDeletion::purged};
    EXPECT_EQ(runFailing(), SyncFailure::zonePurged());
    cloud->fetchFailures = {SyncFailure::unreachable()};
    EXPECT_EQ(runFailing(), SyncFailure::unreachable());
    EXPECT_EQ(cloud->sendCount, 0);
}

TEST_F(SyncEngineTest, SwitchedOffAndInactiveCollections)
{
    cloud->put(QStringLiteral("settings"), QStringLiteral("a"), n(1));
    cloud->put(QStringLiteral("snippets"), QStringLiteral("x"), n(1));
    store->setCollectionsOff({QStringLiteral("settings")});
    snippets.on = false;
    run();
    EXPECT_TRUE(settings.values.empty());
    EXPECT_TRUE(snippets.values.empty());
    SyncState state = store->state();
    EXPECT_EQ(state.skipped, std::set<QString>{QStringLiteral("snippets")});
    EXPECT_FALSE(engine->hasNewlyActiveCollections());

    snippets.on = true;
    EXPECT_TRUE(engine->hasNewlyActiveCollections());
    run();
    EXPECT_EQ(cloud->fetchPositions.back(), std::nullopt);
    EXPECT_EQ(snippets.values.at(QStringLiteral("x")), n(1));
    EXPECT_TRUE(store->state().skipped.empty());
    // Switched off: its records are dropped without trace.
    EXPECT_TRUE(settings.values.empty());
}

TEST_F(SyncEngineTest, NewlyActiveIsFalseBeforeTheFirstPass)
{
    SyncState state;
    state.skipped = {QStringLiteral("snippets")};
    store->setState(state);
    EXPECT_FALSE(engine->hasNewlyActiveCollections());
}

TEST_F(SyncEngineTest, FailedApplyWaitsAndRetriesWithBackOff)
{
    run(); // position 0
    cloud->put(QStringLiteral("snippets"), QStringLiteral("x"), n(1));
    snippets.values[QStringLiteral("local")] = n(4);
    snippets.failsApply = true;
    const auto beforeFetch = store->state().cloud;
    run();
    SyncState state = store->state();
    ASSERT_TRUE(state.retry);
    EXPECT_EQ(state.retry->attempts, 1);
    EXPECT_EQ(state.retry->after, now.addSecs(60));
    EXPECT_EQ(state.retry->cloud, beforeFetch);
    EXPECT_EQ(engine->retryingCollections(), QStringList{QStringLiteral("Snippets")});
    EXPECT_FALSE(cloud->record(QStringLiteral("snippets"), QStringLiteral("local")));

    // 30 s later: the records wait, and the waiting collection sends nothing.
    now = now.addSecs(30);
    const int applies = snippets.applyCount;
    run();
    EXPECT_EQ(snippets.applyCount, applies);
    EXPECT_FALSE(cloud->record(QStringLiteral("snippets"), QStringLiteral("local")));

    // At 10:01 the position rewinds and the apply is tried again; a second failure doubles the delay.
    now = QDateTime(QDate(2024, 1, 1), QTime(10, 1), Qt::UTC);
    run();
    EXPECT_EQ(cloud->fetchPositions.back(), beforeFetch);
    state = store->state();
    EXPECT_EQ(state.retry->attempts, 2);
    EXPECT_EQ(state.retry->after, now.addSecs(120));
    EXPECT_TRUE(syncLines().contains(QStringLiteral("sync stage=not-applied count=2")));

    // It works at last: the retry is dropped and the local value goes out.
    now = now.addSecs(120);
    snippets.failsApply = false;
    run();
    EXPECT_FALSE(store->state().retry);
    EXPECT_EQ(snippets.values.at(QStringLiteral("x")), n(1));
    EXPECT_TRUE(cloud->record(QStringLiteral("snippets"), QStringLiteral("local")));
}

TEST_F(SyncEngineTest, BackOffIsCappedAtAnHour)
{
    cloud->put(QStringLiteral("snippets"), QStringLiteral("x"), n(1));
    snippets.failsApply = true;
    const std::vector<qint64> delays = {60, 120, 240, 480, 960, 1920, 3600, 3600};
    for (size_t i = 0; i < delays.size(); ++i) {
        SCOPED_TRACE(i);
        run();
        const SyncState state = store->state();
        ASSERT_TRUE(state.retry);
        EXPECT_EQ(state.retry->attempts, qint64(i + 1));
        EXPECT_EQ(now.secsTo(state.retry->after), delays[i]);
        now = state.retry->after;
    }
}

TEST_F(SyncEngineTest, NewBuildFetchesFromTheStart)
{
    run();
    cloud->put(QStringLiteral("settings"), QStringLiteral("a"), n(1));
    run();
    EXPECT_TRUE(cloud->fetchPositions.back().has_value());
    engine = makeEngine(QStringLiteral("101"));
    run();
    EXPECT_EQ(cloud->fetchPositions.back(), std::nullopt);
    EXPECT_EQ(store->state().ledgers.at(QStringLiteral("settings")).size(), 1u);
}

TEST_F(SyncEngineTest, TooLargeItemsStayHere)
{
    settings.values[QStringLiteral("big")] = SyncValue::string(QString(kMaxSyncContentBytes, u'x'));
    settings.values[QStringLiteral("small")] = n(1);
    run();
    EXPECT_EQ(engine->tooLargeCount(), 1);
    EXPECT_FALSE(cloud->record(QStringLiteral("settings"), QStringLiteral("big")));
    EXPECT_TRUE(cloud->record(QStringLiteral("settings"), QStringLiteral("small")));
    EXPECT_TRUE(syncLines().contains(QStringLiteral("sync stage=held-back count=1")));
    // Not offered again while it stays the same.
    run();
    EXPECT_EQ(cloud->sendCount, 1);
}

TEST_F(SyncEngineTest, SendFailureKeepsWhatWasSaved)
{
    settings.values[QStringLiteral("a")] = n(1);
    cloud->sendFailures = {SyncFailure::storageFull()};
    EXPECT_EQ(runFailing(), SyncFailure::storageFull());
    EXPECT_FALSE(cloud->record(QStringLiteral("settings"), QStringLiteral("a")));
    run();
    EXPECT_TRUE(cloud->record(QStringLiteral("settings"), QStringLiteral("a")));
}

TEST_F(SyncEngineTest, StartOverDropsTheCollectionsData)
{
    SyncState state;
    state.ledgers[QStringLiteral("snippets")][QStringLiteral("x")] = SyncLedgerEntry{3, n(1), {}};
    state.ledgers[QStringLiteral("settings")][QStringLiteral("a")] = SyncLedgerEntry{3, n(1), {}};
    state.retry = SyncRetry{std::nullopt, {QStringLiteral("snippets")}, 1, now};
    store->setState(state);
    snippets.startsOver = true;
    engine->startOver();
    const SyncState after = store->state();
    EXPECT_FALSE(after.ledgers.contains(QStringLiteral("snippets")));
    EXPECT_TRUE(after.ledgers.contains(QStringLiteral("settings")));
    EXPECT_FALSE(after.retry);
    EXPECT_TRUE(syncLines().contains(QStringLiteral("sync stage=start-over count=1")));
}

TEST_F(SyncEngineTest, LedgerValueOfAnUnknownCollectionIsTheContent)
{
    const SyncChange change(QStringLiteral("elsewhere"), QStringLiteral("k"), 1, false, n(4));
    EXPECT_EQ(engine->ledgerValue(change), n(4));
}

TEST_F(SyncEngineTest, ApplyHooksSeeTheChangedCollections)
{
    int willApply = 0;
    std::set<QString> applied;
    engine->willApply = [&] { ++willApply; };
    engine->didApply = [&](const std::set<QString>& names) { applied = names; };
    cloud->put(QStringLiteral("settings"), QStringLiteral("a"), n(1));
    run();
    EXPECT_EQ(willApply, 1);
    EXPECT_EQ(applied, std::set<QString>{QStringLiteral("settings")});
    EXPECT_TRUE(syncLines().contains(QStringLiteral("sync stage=applied count=1")));
}
