#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>
#include <vector>

using namespace vl::support;
using namespace std::chrono_literals;

namespace {

class ManualSchedulerTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    // Each fired call as "name@elapsed".
    QStringList fired;

    ScheduledCall record(std::chrono::milliseconds delay, const QString& name)
    {
        return scheduler.schedule(delay, [this, name] { fired << QStringLiteral("%1@%2").arg(name).arg(scheduler.elapsed().count()); });
    }
};

TEST_F(ManualSchedulerTest, FiresDueCallsInTimeOrderWithTheClockAtTheirDueTime)
{
    record(30ms, "c");
    record(10ms, "a");
    record(20ms, "b1");
    record(20ms, "b2"); // same time: scheduling order
    record(-5ms, "now");
    record(31ms, "later");

    scheduler.advance(0ms);
    EXPECT_EQ(fired, QStringList{"now@0"});
    scheduler.advance(19ms);
    EXPECT_EQ(fired, (QStringList{"now@0", "a@10"}));
    scheduler.advance(11ms); // the window's end is inclusive
    EXPECT_EQ(fired, (QStringList{"now@0", "a@10", "b1@20", "b2@20", "c@30"}));
    EXPECT_EQ(scheduler.elapsed(), 30ms);
    scheduler.advance(1ms);
    EXPECT_EQ(fired.last(), "later@31");
}

TEST_F(ManualSchedulerTest, CallsScheduledDuringAdvanceFireWhenDueInsideTheWindow)
{
    // A self-rescheduling tick every 40 ms, and one scheduled by it beyond the window.
    std::function<void()> tick = [&] {
        fired << QStringLiteral("tick@%1").arg(scheduler.elapsed().count());
        if (scheduler.elapsed() < 100ms)
            scheduler.schedule(40ms, tick);
    };
    scheduler.schedule(40ms, tick);
    scheduler.advance(100ms);
    EXPECT_EQ(fired, (QStringList{"tick@40", "tick@80"}));
    EXPECT_EQ(scheduler.elapsed(), 100ms);
    scheduler.advance(20ms);
    EXPECT_EQ(fired, (QStringList{"tick@40", "tick@80", "tick@120"}));
}

TEST_F(ManualSchedulerTest, CancelledCallsNeverRun)
{
    ScheduledCall kept = record(10ms, "kept");
    ScheduledCall dropped = record(20ms, "dropped");
    ScheduledCall cancelledByCallback = record(10ms, "cancelledByCallback");
    scheduler.schedule(5ms, [&] { cancelledByCallback.cancel(); });
    EXPECT_TRUE(dropped.isPending());
    dropped.cancel();
    EXPECT_FALSE(dropped.isPending());
    EXPECT_FALSE(ScheduledCall().isPending());

    scheduler.advance(50ms);
    EXPECT_EQ(fired, QStringList{"kept@10"});
    EXPECT_FALSE(kept.isPending()); // ran
    kept.cancel();                  // no effect after running
    EXPECT_EQ(fired, QStringList{"kept@10"});
}

TEST_F(ManualSchedulerTest, WallClockFollowsVirtualTime)
{
    const QDateTime start(QDate(2023, 5, 1), QTime(12, 0), Qt::UTC);
    ManualScheduler clock(start);
    EXPECT_EQ(clock.now(), start);
    clock.advance(90s);
    EXPECT_EQ(clock.now(), start.addSecs(90));
    EXPECT_EQ(clock.elapsed(), 90s);
}

TEST_F(ManualSchedulerTest, SleepingCoroutinesResumeInVirtualTime)
{
    // Parameters, not captures: a coroutine lambda's captures die with the lambda object.
    auto ticker = [](ManualScheduler& scheduler) -> QCoro::Task<std::vector<long>> {
        std::vector<long> wakes;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(co_await scheduler.sleep(30ms));
            wakes.push_back(long(scheduler.elapsed().count()));
        }
        co_return wakes;
    }(scheduler);
    auto single = scheduler.sleep(45ms);

    scheduler.advance(44ms);
    EXPECT_FALSE(single.isReady());
    EXPECT_FALSE(ticker.isReady());
    scheduler.advance(100ms);
    ASSERT_TRUE(ticker.isReady());
    ASSERT_TRUE(single.isReady());
    EXPECT_EQ(QCoro::waitFor(ticker), (std::vector<long>{30, 60, 90}));
    EXPECT_TRUE(QCoro::waitFor(single));
}

TEST_F(ManualSchedulerTest, CancelledSleepEndsEarlyWithFalse)
{
    CancellationSource source;
    auto sleep = scheduler.sleep(1h, source.token());
    scheduler.advance(1min);
    EXPECT_FALSE(sleep.isReady());
    std::thread([&] { source.cancel(); }).join(); // from any thread
    EXPECT_FALSE(QCoro::waitFor(sleep));
    EXPECT_EQ(scheduler.elapsed(), 1min); // no virtual time needed
}

TEST_F(ManualSchedulerTest, SleepWithAnAlreadyCancelledTokenDoesNotSuspend)
{
    CancellationSource source;
    source.cancel();
    auto sleep = scheduler.sleep(10ms, source.token());
    ASSERT_TRUE(sleep.isReady());
    EXPECT_FALSE(QCoro::waitFor(sleep));
}

TEST_F(ManualSchedulerTest, CancellationAfterTheDelayChangesNothing)
{
    CancellationSource source;
    auto sleep = scheduler.sleep(10ms, source.token());
    scheduler.advance(10ms);
    source.cancel();
    QCoreApplication::processEvents();
    ASSERT_TRUE(sleep.isReady());
    EXPECT_TRUE(QCoro::waitFor(sleep));
}

TEST(ManualSchedulerDeathTest, TimeOnlyMovesForward)
{
    EXPECT_DEATH(ManualScheduler().advance(-1ms), "virtual time only moves forward");
    EXPECT_DEATH(
        {
            ManualScheduler scheduler;
            scheduler.schedule(1ms, [&] { scheduler.advance(1ms); });
            scheduler.advance(1ms);
        },
        "advance is not called from a scheduled callback");
}

} // namespace
