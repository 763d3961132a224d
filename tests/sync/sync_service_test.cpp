#include "sync/sync_service.h"

#include "platform/timers/system_wake_events.h"
#include "platform/user_defaults.h"
#include "support/log.h"
#include "support/manual_scheduler.h"
#include "sync/fixtures/await_task.h"
#include "sync/fixtures/fake_sync_cloud.h"
#include "sync/fixtures/memory_collection.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::sync;
using namespace std::chrono_literals;
using vl::test::FakeSyncCloud;
using vl::test::MemoryCollection;

namespace {

SyncValue num(double d) { return SyncValue::number(d); }

class SyncServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<vl::platform::UserDefaults>(dir.filePath(QStringLiteral("app.json")));
        store = std::make_shared<SyncStore>(*defaults);
        cloud = std::make_shared<FakeSyncCloud>();
        SyncEngine::Parts parts;
        parts.cloud = cloud;
        parts.store = store;
        parts.collections = {&settings, &snippets};
        parts.now = [this] { return scheduler.now(); };
        parts.build = QStringLiteral("1");
        engine = std::make_shared<SyncEngine>(std::move(parts));
        service = std::make_unique<SyncService>(
            engine, SyncService::Seams{&scheduler, &scheduler, defaults.get(), &wakes});
    }

    void turnOnFresh()
    {
        QCoro::waitFor(service->turnOn(false));
        ASSERT_TRUE(service->isOn());
    }

    void settle() { QCoreApplication::processEvents(); }

    QTemporaryDir dir;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    std::shared_ptr<SyncStore> store;
    std::shared_ptr<FakeSyncCloud> cloud;
    MemoryCollection settings{QStringLiteral("settings"), QStringLiteral("Settings")};
    MemoryCollection snippets{QStringLiteral("snippets"), QStringLiteral("Snippets")};
    vl::support::ManualScheduler scheduler;
    vl::platform::SystemWakeEvents wakes;
    std::shared_ptr<SyncEngine> engine;
    std::unique_ptr<SyncService> service;
    vl::support::ScopedLogCapture capture;
};

} // namespace

TEST_F(SyncServiceTest, TurningOnWithoutAZoneCreatesItAndSyncs)
{
    settings.values[QStringLiteral("a")] = num(1);
    turnOnFresh();
    EXPECT_EQ(cloud->createCount, 1);
    EXPECT_EQ(defaults->string(SyncStore::kAccount), QStringLiteral("user-1"));
    EXPECT_TRUE(defaults->boolValue(SyncStore::kIsOn));
    EXPECT_EQ(service->status(), SyncService::Status::synced);
    EXPECT_EQ(settings.joins, std::vector<bool>{});
    EXPECT_TRUE(cloud->record(QStringLiteral("settings"), QStringLiteral("a")));
    EXPECT_FALSE(service->isBusy());
}

TEST_F(SyncServiceTest, AnExistingZoneAsksBeforeJoining)
{
    cloud->zoneExists = true;
    cloud->put(QStringLiteral("settings"), QStringLiteral("a"), num(2));
    settings.values[QStringLiteral("mine")] = num(9);
    QCoro::waitFor(service->turnOn(false));
    EXPECT_FALSE(service->isOn());
    EXPECT_EQ(service->hasSyncedData(), true);
    EXPECT_EQ(cloud->fetchCount, 0);

    QCoro::waitFor(service->turnOn(true));
    EXPECT_TRUE(service->isOn());
    EXPECT_EQ(cloud->createCount, 0);
    EXPECT_EQ(settings.joins, std::vector<bool>{true});
    // Joining replaces this computer's settings with the cloud's.
    EXPECT_EQ(settings.values, (std::map<QString, SyncValue>{{QStringLiteral("a"), num(2)}}));
}

TEST_F(SyncServiceTest, TurnOnFailures)
{
    struct Case {
        const char* name;
        std::function<void(FakeSyncCloud&)> arrange;
        std::optional<SyncService::TurnOnFailure> expected;
    };
    const std::vector<Case> cases = {
        {"signed out", [](FakeSyncCloud& c) { c.accountAnswer = SyncAccount::signedOut(); }, std::nullopt},
        {"storage full", [](FakeSyncCloud& c) { c.createFailures = {SyncFailure::storageFull()}; },
         SyncService::TurnOnFailure::storageFull},
        {"unexpected", [](FakeSyncCloud& c) { c.zoneFailures = {SyncFailure::unexpected(7)}; },
         SyncService::TurnOnFailure::unreachable},
        {"signed out on zone read", [](FakeSyncCloud& c) { c.zoneFailures = {SyncFailure::signedOut()}; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *cloud = FakeSyncCloud();
        c.arrange(*cloud);
        QCoro::waitFor(service->turnOn(false));
        EXPECT_FALSE(service->isOn());
        EXPECT_EQ(service->turnOnFailure(), c.expected);
        EXPECT_FALSE(service->isBusy());
    }
    EXPECT_EQ(service->availability(), SyncService::Availability::signedOut);
    EXPECT_TRUE(capture.messages(QStringLiteral("sync")).contains(QStringLiteral("sync failed stage=turn-on category=storage_full")));
}

TEST_F(SyncServiceTest, PurgedZoneTurnsSyncOff)
{
    turnOnFresh();
    cloud->deletions = {SyncZoneDeletion::purged};
    QCoro::waitFor(service->runPass(false));
    EXPECT_FALSE(service->isOn());
    EXPECT_EQ(service->stopped(), SyncStore::Stop::purged);
    EXPECT_EQ(defaults->string(SyncStore::kStopped), QStringLiteral("purged"));
    EXPECT_EQ(service->hasSyncedData(), false);
    EXPECT_FALSE(defaults->contains(SyncStore::kAccount));
}

TEST_F(SyncServiceTest, FailuresWhileOnOnlyChangeTheStatus)
{
    turnOnFresh();
    cloud->fetchFailures = {SyncFailure::storageFull()};
    QCoro::waitFor(service->runPass(false));
    EXPECT_EQ(service->status(), SyncService::Status::storageFull);
    cloud->fetchFailures = {SyncFailure::unexpected(500)};
    QCoro::waitFor(service->runPass(false));
    EXPECT_EQ(service->status(), SyncService::Status::unreachable);
    cloud->accountAnswer = SyncAccount::unavailable();
    QCoro::waitFor(service->runPass(false));
    EXPECT_EQ(service->status(), SyncService::Status::unreachable);
    EXPECT_TRUE(service->isOn());
}

TEST_F(SyncServiceTest, AnotherAccountTurnsSyncOff)
{
    turnOnFresh();
    cloud->accountAnswer = SyncAccount::available(QStringLiteral("user-2"));
    QCoro::waitFor(service->refreshAccount());
    EXPECT_FALSE(service->isOn());
    EXPECT_EQ(service->stopped(), SyncStore::Stop::otherAccount);
    EXPECT_EQ(service->hasSyncedData(), true); // the new account's zone was read
    EXPECT_TRUE(capture.messages(QStringLiteral("sync")).contains(QStringLiteral("sync stage=account count=1")));
}

TEST_F(SyncServiceTest, StartRunsOneLoopThatWaitsLongerWhenReachable)
{
    turnOnFresh();
    const int before = cloud->fetchCount;
    service->start();
    service->start();
    EXPECT_EQ(cloud->fetchCount, before + 1);
    scheduler.advance(899s);
    EXPECT_EQ(cloud->fetchCount, before + 1);
    scheduler.advance(1s);
    EXPECT_EQ(cloud->fetchCount, before + 2);
    cloud->fetchFailures = {SyncFailure::unreachable(), SyncFailure::unreachable()};
    scheduler.advance(900s);
    EXPECT_EQ(service->status(), SyncService::Status::unreachable);
    scheduler.advance(60s);
    EXPECT_EQ(cloud->fetchCount, before + 4);
}

TEST_F(SyncServiceTest, PassesRequestedDuringAPassRunOnceMoreAndJoin)
{
    turnOnFresh();
    cloud->fetchGate = [this]() -> QCoro::Task<void> { co_await scheduler.sleep(1s); };
    cloud->put(QStringLiteral("settings"), QStringLiteral("a"), num(1));
    auto first = service->runPass(false);
    service->runPass(false);
    service->runPass(true);
    scheduler.advance(1s);
    cloud->put(QStringLiteral("settings"), QStringLiteral("b"), num(1));
    scheduler.advance(1s);
    scheduler.advance(1s);
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(settings.joins, (std::vector<bool>{false, true}));
}

TEST_F(SyncServiceTest, PassIfDueAfterFifteenSeconds)
{
    turnOnFresh();
    const int before = cloud->fetchCount;
    scheduler.advance(14900ms);
    EXPECT_FALSE(service->passIfDue());
    scheduler.advance(100ms);
    EXPECT_TRUE(service->passIfDue());
    EXPECT_EQ(cloud->fetchCount, before + 1);
}

TEST_F(SyncServiceTest, LocalChangesLeadToOnePassTwoSecondsAfterTheLast)
{
    turnOnFresh();
    service->start();
    const int before = cloud->fetchCount;
    for (int i = 0; i < 3; ++i) {
        settings.values[QStringLiteral("k")] = num(i);
        defaults->set(QStringLiteral("someSetting"), vl::platform::DefaultsValue(i));
        scheduler.advance(1s);
        settle();
    }
    EXPECT_EQ(cloud->fetchCount, before);
    scheduler.advance(1s);
    settle();
    EXPECT_EQ(cloud->fetchCount, before + 1);
    EXPECT_EQ(cloud->record(QStringLiteral("settings"), QStringLiteral("k"))->content, num(2));

    // Nothing to send: a change notice leads to no pass.
    defaults->set(QStringLiteral("someSetting"), vl::platform::DefaultsValue(9));
    scheduler.advance(3s);
    settle();
    EXPECT_EQ(cloud->fetchCount, before + 1);
}

TEST_F(SyncServiceTest, WakeRunsAPassAtOnceWithoutLookingAtTheLastOne)
{
    turnOnFresh();
    service->start();
    const int before = cloud->fetchCount;
    // The start-up pass ran a moment ago; a wake does not wait for fifteen seconds.
    scheduler.advance(1s);
    EXPECT_FALSE(service->passIfDue());
    cloud->put(QStringLiteral("settings"), QStringLiteral("w"), num(7));
    wakes.postWake();
    EXPECT_EQ(cloud->fetchCount, before + 1);
    EXPECT_EQ(settings.values.at(QStringLiteral("w")), num(7));
    EXPECT_EQ(service->status(), SyncService::Status::synced);
    // The periodic loop keeps its own rhythm: its next pass still comes 900 s after the first.
    scheduler.advance(898s);
    EXPECT_EQ(cloud->fetchCount, before + 1);
    scheduler.advance(1s);
    EXPECT_EQ(cloud->fetchCount, before + 2);
}

TEST_F(SyncServiceTest, WakeDuringAPassRunsOneMoreIteration)
{
    turnOnFresh();
    service->start();
    const int before = cloud->fetchCount;
    cloud->fetchGate = [this]() -> QCoro::Task<void> { co_await scheduler.sleep(1s); };
    auto running = service->runPass(false);
    wakes.postWake();
    wakes.postWake();
    EXPECT_EQ(cloud->fetchCount, before + 1);
    scheduler.advance(1s);
    scheduler.advance(1s);
    EXPECT_TRUE(running.isReady());
    EXPECT_EQ(cloud->fetchCount, before + 2);
}

TEST_F(SyncServiceTest, WakeIsIgnoredUnlessSyncIsActiveAndStarted)
{
    turnOnFresh();
    int fetches = cloud->fetchCount;
    const auto wakeLeadsToNoPass = [&](const char* when) {
        wakes.postWake();
        scheduler.advance(1s);
        EXPECT_EQ(cloud->fetchCount, fetches) << when;
    };
    wakeLeadsToNoPass("before start");
    service->start();
    fetches = cloud->fetchCount;
    cloud->available = false;
    wakeLeadsToNoPass("with the cloud unavailable");
    cloud->available = true;
    service->setOn(false, std::nullopt);
    wakeLeadsToNoPass("with sync off");
}

TEST_F(SyncServiceTest, CollectionSwitches)
{
    turnOnFresh();
    const int before = cloud->fetchCount;
    service->setCollection(QStringLiteral("snippets"), false);
    EXPECT_EQ(defaults->stringArray(SyncStore::kCollectionsOff), QStringList{QStringLiteral("snippets")});
    EXPECT_EQ(cloud->fetchCount, before);
    EXPECT_TRUE(service->isOn());
    service->setCollection(QStringLiteral("snippets"), true);
    EXPECT_EQ(defaults->stringArray(SyncStore::kCollectionsOff), QStringList{});
    EXPECT_EQ(cloud->fetchCount, before + 1);
    EXPECT_EQ(cloud->fetchPositions.back(), std::nullopt);
}

TEST_F(SyncServiceTest, TurningOffResetsTheLocalState)
{
    turnOnFresh();
    service->setOn(false, std::nullopt);
    EXPECT_FALSE(defaults->contains(SyncStore::kAccount));
    EXPECT_FALSE(defaults->contains(SyncStore::kStopped));
    EXPECT_EQ(store->state(), SyncState());
    EXPECT_EQ(service->heldBack(), 0);
    EXPECT_TRUE(service->notApplied().isEmpty());
    EXPECT_EQ(service->availability(), SyncService::Availability::off);
}

TEST_F(SyncServiceTest, DeletingSyncedDataTurnsOff)
{
    turnOnFresh();
    QCoro::waitFor(service->deleteSyncedData());
    EXPECT_FALSE(service->isOn());
    EXPECT_FALSE(cloud->zoneExists);
    EXPECT_EQ(service->hasSyncedData(), false);
    EXPECT_FALSE(service->stopped());
}

TEST_F(SyncServiceTest, UnavailableCloud)
{
    cloud->available = false;
    EXPECT_EQ(service->availability(), SyncService::Availability::unavailable);
    QCoro::waitFor(service->turnOn(false));
    EXPECT_FALSE(service->isOn());
    EXPECT_FALSE(service->passIfDue());
}

TEST(SyncServiceDeviceNameTest, TheComputerNameOwnsItsText)
{
    // Read on a worker thread; the text must outlive the task and the future that carried it
    // (a memory checker tells when it does not).
    const QString name = vl::test::awaitTask(vl::sync::SyncService::localDeviceName());
    QStringList filler;
    for (int i = 0; i < 1000; ++i)
        filler.append(QStringLiteral("filler-%1").arg(i).repeated(2));
    const QString expected = QHostInfo::localHostName().trimmed();
    EXPECT_EQ(name, expected.isEmpty() ? QStringLiteral("computer") : expected);
}
