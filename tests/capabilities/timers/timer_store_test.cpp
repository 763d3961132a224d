// The timer store over a real timers file in a temporary folder, with virtual time: finishes on
// schedule, at launch and on wake, with their lateness; pause, restart, remove; what loading keeps
// and which files it never overwrites; the display order.
#include "capabilities/timers/timer_store.h"

#include "platform/timers/monotonic_tick_scheduler.h"
#include "support/coding.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using vl::timers::TimerFinish;
using vl::timers::TimerItem;
using vl::timers::TimerStore;

namespace {

class TimerStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString filePath() const { return folder.filePath(QStringLiteral("timers/timers.json")); }

    std::unique_ptr<TimerStore> makeStore()
    {
        vl::foundation::JSONFileStoreConfiguration configuration;
        configuration.path = filePath();
        configuration.name = QStringLiteral("timers");
        configuration.copiesFolder = folder.filePath(QStringLiteral("timers"));
        configuration.clock = &clock;
        TimerStore::Environment environment;
        environment.file = std::make_unique<vl::timers::TimersFile>(configuration);
        // The wall clock runs ahead of the scheduler's clock by the time spent asleep.
        environment.now = [this] { return clock.now().addMSecs(slept.count()); };
        environment.scheduler = &ticker;
        environment.wakeEvents = &wake;
        auto store = std::make_unique<TimerStore>(std::move(environment));
        store->onFinish = [this](const std::vector<TimerFinish>& finishes) { finishCalls.push_back(finishes); };
        store->onChange = [this] { ++changes; };
        return store;
    }

    void writeFile(const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(filePath()).path()));
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void writeItems(const std::vector<TimerItem>& items) { writeFile(vl::support::encodeJson(items)); }

    QByteArray fileBytes() const
    {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::vector<TimerItem> fileItems() const
    {
        return vl::support::decodeJson<std::vector<TimerItem>>(fileBytes());
    }

    QDateTime now() const { return clock.now().addMSecs(slept.count()); }

    QTemporaryDir folder;
    vl::support::ManualScheduler clock;
    vl::platform::MonotonicTickScheduler ticker{clock, clock};
    vl::platform::SystemWakeEvents wake;
    std::chrono::milliseconds slept{0};
    std::vector<std::vector<TimerFinish>> finishCalls;
    int changes = 0;
};

TimerItem running(double duration, const QDateTime& endsAt, std::optional<QString> name = std::nullopt)
{
    return {QUuid::createUuid(), std::move(name), duration, TimerItem::Running{endsAt}};
}

TEST_F(TimerStoreTest, ATimerFinishesAtItsEndAndIsSaved)
{
    auto store = makeStore();
    store->activate();
    const TimerItem tea = store->start(300, QStringLiteral("tea"));
    EXPECT_EQ(fileItems(), store->items());
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(store->hasScheduledCheck());

    clock.advance(299'999ms);
    EXPECT_TRUE(finishCalls.empty());
    clock.advance(1ms);
    ASSERT_EQ(finishCalls.size(), 1u);
    const TimerItem finished{tea.id, tea.name, 300, TimerItem::Finished{std::get<TimerItem::Running>(tea.state).endsAt, false}};
    EXPECT_EQ(finishCalls[0], (std::vector<TimerFinish>{{finished, 0}}));
    EXPECT_EQ(store->items(), std::vector<TimerItem>{finished});
    EXPECT_EQ(fileItems(), store->items());
    EXPECT_FALSE(store->hasScheduledCheck());
}

TEST_F(TimerStoreTest, TimersEndingTogetherFinishInOneCallAndOverdueOnesComeEarliestFirst)
{
    const QDateTime start = now();
    writeItems({running(60, start.addSecs(-30), QStringLiteral("later")),
                running(60, start.addSecs(-90), QStringLiteral("earlier")),
                running(60, start.addSecs(40), QStringLiteral("a")), running(60, start.addSecs(40), QStringLiteral("b"))});
    auto store = makeStore();
    store->activate();
    ASSERT_EQ(finishCalls.size(), 1u);
    ASSERT_EQ(finishCalls[0].size(), 2u);
    EXPECT_EQ(finishCalls[0][0].item.name, QStringLiteral("earlier"));
    EXPECT_EQ(finishCalls[0][0].lateness, 90);
    EXPECT_EQ(finishCalls[0][1].item.name, QStringLiteral("later"));
    EXPECT_EQ(finishCalls[0][1].lateness, 30);

    clock.advance(40s);
    ASSERT_EQ(finishCalls.size(), 2u);
    ASSERT_EQ(finishCalls[1].size(), 2u);
    EXPECT_EQ(finishCalls[1][0].item.name, QStringLiteral("a"));
    EXPECT_EQ(finishCalls[1][1].item.name, QStringLiteral("b"));
}

TEST_F(TimerStoreTest, ATimerThatEndedWhileTheProgramWasNotRunningFinishesAtLaunchWithItsLateness)
{
    const QDateTime end = now().addSecs(-125);
    const TimerItem tea = running(600, end, QStringLiteral("tea"));
    writeItems({tea});
    auto store = makeStore();
    // Loading neither finishes, nor saves, nor schedules.
    EXPECT_EQ(store->items(), std::vector<TimerItem>{tea});
    EXPECT_TRUE(finishCalls.empty());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(store->hasScheduledCheck());

    store->activate();
    ASSERT_EQ(finishCalls.size(), 1u);
    ASSERT_EQ(finishCalls[0].size(), 1u);
    EXPECT_EQ(finishCalls[0][0].lateness, 125);
    EXPECT_EQ(finishCalls[0][0].item.state, TimerItem::State(TimerItem::Finished{end, false}));
    EXPECT_EQ(fileItems(), store->items());
}

TEST_F(TimerStoreTest, ARunningTimerSurvivesARelaunchWithItsEnd)
{
    TimerItem tea;
    {
        auto store = makeStore();
        store->activate();
        tea = store->start(600, QStringLiteral("tea"));
    }
    clock.advance(200s);
    auto relaunched = makeStore();
    relaunched->activate();
    EXPECT_EQ(relaunched->items(), std::vector<TimerItem>{tea});
    EXPECT_TRUE(relaunched->hasScheduledCheck());
    clock.advance(400s);
    ASSERT_EQ(finishCalls.size(), 1u);
    EXPECT_EQ(finishCalls[0][0].item.id, tea.id);
    EXPECT_EQ(finishCalls[0][0].lateness, 0);
}

TEST_F(TimerStoreTest, AnEndPassedDuringSleepIsCaughtOnWakeAndALaterWakeFindsNothing)
{
    auto store = makeStore();
    store->activate();
    store->start(60, QStringLiteral("tea"));
    // Asleep for two minutes: the wall clock moved on, the scheduler's clock did not.
    slept = 120s;
    Q_EMIT wake.didWake();
    ASSERT_EQ(finishCalls.size(), 1u);
    EXPECT_EQ(finishCalls[0][0].lateness, 60);
    Q_EMIT wake.didWake();
    clock.advance(120s);
    EXPECT_EQ(finishCalls.size(), 1u);

    // Off, the store no longer listens.
    store->deactivate();
    store->start(1, std::nullopt);
    slept += 10s;
    Q_EMIT wake.didWake();
    EXPECT_EQ(finishCalls.size(), 1u);
}

TEST_F(TimerStoreTest, PauseKeepsTheRemainingTimeAndResumeRunsItOut)
{
    auto store = makeStore();
    store->activate();
    const TimerItem tea = store->start(300, QStringLiteral("tea"));
    clock.advance(100'500ms);
    store->togglePause(tea.id);
    EXPECT_EQ(store->items()[0].state, TimerItem::State(TimerItem::Paused{199.5}));
    EXPECT_FALSE(store->hasScheduledCheck());
    EXPECT_EQ(fileItems(), store->items());

    clock.advance(1h);
    EXPECT_TRUE(finishCalls.empty());
    store->togglePause(tea.id);
    EXPECT_EQ(store->items()[0].state, TimerItem::State(TimerItem::Running{now().addMSecs(199'500)}));
    clock.advance(199'499ms);
    EXPECT_TRUE(finishCalls.empty());
    clock.advance(1ms);
    EXPECT_EQ(finishCalls.size(), 1u);
}

TEST_F(TimerStoreTest, RestartRunsATimerAgainFromItsFullDuration)
{
    auto store = makeStore();
    store->activate();
    const TimerItem tea = store->start(300, std::nullopt);
    clock.advance(100s);
    store->restart(tea.id);
    EXPECT_EQ(store->items()[0].state, TimerItem::State(TimerItem::Running{now().addSecs(300)}));
    clock.advance(300s);
    ASSERT_EQ(finishCalls.size(), 1u);
    store->restart(tea.id);
    EXPECT_TRUE(store->items()[0].isRunning());
    EXPECT_TRUE(store->hasScheduledCheck());
}

TEST_F(TimerStoreTest, UnknownIdsAndNothingToMarkChangeNothing)
{
    auto store = makeStore();
    store->activate();
    store->start(300, std::nullopt);
    const QByteArray saved = fileBytes();
    const int changesBefore = changes;
    QSignalSpy itemsChanged(store.get(), &TimerStore::itemsChanged);
    store->remove(QUuid::createUuid());
    store->togglePause(QUuid::createUuid());
    store->restart(QUuid::createUuid());
    EXPECT_FALSE(store->markFinishedSeen());
    EXPECT_EQ(changes, changesBefore);
    EXPECT_EQ(itemsChanged.count(), 0);
    EXPECT_EQ(fileBytes(), saved);
}

TEST_F(TimerStoreTest, MarkingFinishedTimersSeenCountsAndSaves)
{
    auto store = makeStore();
    store->activate();
    store->start(10, std::nullopt);
    store->start(20, std::nullopt);
    clock.advance(20s);
    EXPECT_EQ(store->unseenFinishedCount(), 2);
    EXPECT_TRUE(store->markFinishedSeen());
    EXPECT_EQ(store->unseenFinishedCount(), 0);
    EXPECT_EQ(fileItems(), store->items());
    EXPECT_FALSE(store->markFinishedSeen());
}

TEST_F(TimerStoreTest, RemovingDropsTheTimerAndItsCheck)
{
    auto store = makeStore();
    store->activate();
    const TimerItem tea = store->start(10, std::nullopt);
    store->remove(tea.id);
    EXPECT_TRUE(store->items().empty());
    EXPECT_FALSE(store->hasScheduledCheck());
    EXPECT_TRUE(fileItems().empty());
    clock.advance(20s);
    EXPECT_TRUE(finishCalls.empty());
}

TEST_F(TimerStoreTest, TurningOffDiscardsEveryTimerOnceAndStartingWhileOffSchedulesNothing)
{
    auto store = makeStore();
    store->activate();
    store->start(10, std::nullopt);
    const int before = changes;
    store->deactivate();
    EXPECT_TRUE(store->items().empty());
    EXPECT_TRUE(fileItems().empty());
    EXPECT_EQ(changes, before + 1);
    EXPECT_FALSE(store->isActive());
    store->deactivate();
    EXPECT_EQ(changes, before + 1);

    store->start(5, QStringLiteral("while off"));
    EXPECT_EQ(fileItems().size(), 1u);
    EXPECT_FALSE(store->hasScheduledCheck());
    clock.advance(10s);
    EXPECT_TRUE(finishCalls.empty());
    store->activate();
    ASSERT_EQ(finishCalls.size(), 1u);
    EXPECT_EQ(finishCalls[0][0].lateness, 5);
}

TEST_F(TimerStoreTest, LoadingDropsTimersThatBreakTheLimits)
{
    const QDateTime end = now().addSecs(100);
    auto paused = [](double duration, double remaining) {
        return TimerItem{QUuid::createUuid(), std::nullopt, duration, TimerItem::Paused{remaining}};
    };
    const TimerItem keptShortest = running(1, end);
    const TimerItem keptLongest = running(86400, end);
    const TimerItem keptPausedAtZero = paused(60, 0);
    const TimerItem keptPausedFull = paused(60, 60);
    writeItems({running(0, end), keptShortest, running(86401, end), keptLongest, paused(60, 60.5), paused(60, -1),
                keptPausedAtZero, keptPausedFull, running(0.5, end)});
    vl::support::ScopedLogCapture log;
    auto store = makeStore();
    EXPECT_EQ(store->items(), (std::vector<TimerItem>{keptShortest, keptLongest, keptPausedAtZero, keptPausedFull}));
    // Each one left out is said, never silently lost.
    EXPECT_EQ(log.messages(QStringLiteral("timers")),
              (QStringList{QStringLiteral("timers skipped invalid reason=duration"),
                           QStringLiteral("timers skipped invalid reason=duration"),
                           QStringLiteral("timers skipped invalid reason=time-left"),
                           QStringLiteral("timers skipped invalid reason=time-left"),
                           QStringLiteral("timers skipped invalid reason=duration")}));
    // Rewritten without them at the next change.
    store->start(30, std::nullopt);
    EXPECT_EQ(fileItems().size(), 5u);
}

TEST_F(TimerStoreTest, ARecordThatDoesNotDecodeCostsOnlyItselfAndTheFileIsKeptAsACopy)
{
    const TimerItem tea = running(60, now().addSecs(30), QStringLiteral("tea"));
    const TimerItem eggs = running(300, now().addSecs(200), QStringLiteral("eggs"));
    const TimerItem done{QUuid::createUuid(), QStringLiteral("done"), 60, TimerItem::Finished{now(), false}};
    // The finished one's time is far outside any date: it cannot be decoded.
    QJsonArray records = QJsonDocument::fromJson(vl::support::encodeJson(std::vector<TimerItem>{tea, done, eggs})).array();
    const QByteArray damaged = QJsonDocument(records).toJson(QJsonDocument::Compact);
    const QByteArray doneAt = QByteArray::number(QJsonDocument::fromJson(vl::support::encodeJson(std::vector<TimerItem>{done}))
                                                     .array()
                                                     .at(0)
                                                     .toObject()
                                                     .value(QStringLiteral("state"))
                                                     .toObject()
                                                     .value(QStringLiteral("finished"))
                                                     .toObject()
                                                     .value(QStringLiteral("at"))
                                                     .toDouble(),
                                                 'g', 17);
    QByteArray bytes = damaged;
    ASSERT_TRUE(bytes.contains(doneAt)) << bytes.constData();
    bytes.replace(doneAt, "-1e300");
    writeFile(bytes);

    vl::support::ScopedLogCapture log;
    auto store = makeStore();
    EXPECT_EQ(store->items(), (std::vector<TimerItem>{tea, eggs}));
    EXPECT_TRUE(log.messages(QStringLiteral("timers")).contains(QStringLiteral("timers skipped undecodable count=1")));
    // The file as it was stays beside the store, since the next save writes only what decoded.
    const QStringList copies = QDir(folder.filePath(QStringLiteral("timers")))
                                   .entryList({QStringLiteral("timers.*")}, QDir::Files)
                                   .filter(QStringLiteral("timers."));
    ASSERT_GE(copies.size(), 1) << copies.join(u',').toStdString();
    bool kept = false;
    for (const QString& copy : copies) {
        QFile file(folder.filePath(QStringLiteral("timers/") + copy));
        kept = kept || (file.open(QIODevice::ReadOnly) && file.readAll() == bytes);
    }
    EXPECT_TRUE(kept) << copies.join(u',').toStdString();
}

TEST_F(TimerStoreTest, ALaterBuildsFileIsShownButNeverOverwritten)
{
    const TimerItem tea = running(60, now().addSecs(30), QStringLiteral("tea"));
    const QByteArray later = R"({"version":2,"contents":)" + vl::support::encodeJson(std::vector<TimerItem>{tea}) + "}";
    writeFile(later);
    auto store = makeStore();
    EXPECT_EQ(store->items(), std::vector<TimerItem>{tea});
    store->activate();
    store->start(60, std::nullopt);
    clock.advance(60s);
    EXPECT_EQ(store->items().size(), 2u);
    EXPECT_EQ(fileBytes(), later);
}

TEST_F(TimerStoreTest, AnEnvelopeOfVersionOneLoadsAsItsContents)
{
    const TimerItem tea = running(60, now().addSecs(30), QStringLiteral("tea"));
    writeFile(R"({"version":1,"contents":)" + vl::support::encodeJson(std::vector<TimerItem>{tea}) + "}");
    auto store = makeStore();
    EXPECT_EQ(store->items(), std::vector<TimerItem>{tea});
}

TEST_F(TimerStoreTest, AnUndecodableFileIsSetAsideAndTheStoreStartsEmptyAndWritable)
{
    writeFile(R"([{"duration":60,"id":"6A2F41A3-C54C-4C3B-8F3B-1C2D3E4F5A6B","state":{}}])");
    auto store = makeStore();
    EXPECT_TRUE(store->items().empty());
    const QStringList aside = QDir(folder.filePath(QStringLiteral("timers")))
                                  .entryList({QStringLiteral("timers.unreadable-*")}, QDir::Files);
    EXPECT_EQ(aside.size(), 1);
    store->start(60, std::nullopt);
    EXPECT_EQ(fileItems().size(), 1u);
}

TEST_F(TimerStoreTest, AFileThatCannotBeReadIsKeptAndTimersLiveInMemory)
{
    // A folder where the file should be cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(filePath()));
    auto store = makeStore();
    store->activate();
    store->start(60, std::nullopt);
    EXPECT_EQ(store->items().size(), 1u);
    EXPECT_TRUE(QFileInfo(filePath()).isDir());
}

TEST_F(TimerStoreTest, DisplayOrderIsFinishedNewestFirstThenRunningSoonestFirstThenPaused)
{
    const QDateTime day = QDateTime(now().date(), QTime(0, 0), Qt::UTC);
    auto finished = [&](int hour, const char* name) {
        return TimerItem{QUuid::createUuid(), QString::fromUtf8(name), 60,
                         TimerItem::Finished{day.addSecs(hour * 3600), false}};
    };
    const std::vector<TimerItem> stored{
        finished(10, "ended 10:00"),
        finished(11, "ended 11:00"),
        running(60, day.addSecs(12 * 3600 + 30 * 60), QStringLiteral("ending 12:30")),
        running(60, day.addSecs(12 * 3600 + 10 * 60), QStringLiteral("ending 12:10")),
        TimerItem{QUuid::createUuid(), QStringLiteral("paused"), 60, TimerItem::Paused{30}},
    };
    writeItems(stored);
    auto store = makeStore();
    QStringList names;
    for (const TimerItem& item : store->orderedItems())
        names.append(*item.name);
    EXPECT_EQ(names, (QStringList{"ended 11:00", "ended 10:00", "ending 12:10", "ending 12:30", "paused"}));
}

} // namespace
