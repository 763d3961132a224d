#include "support/qt_scheduler.h"

#include "support/clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>
#include <thread>

using namespace vl::support;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until `done` is set (a real timer of the scheduler under test sets it).
void runUntil(const bool& done)
{
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

TEST(QtScheduler, RunsCallsByDelayAndSkipsCancelledOnes)
{
    QtScheduler scheduler;
    QStringList fired;
    bool done = false;
    scheduler.schedule(20ms, [&] {
        fired << "last";
        done = true;
    });
    scheduler.schedule(5ms, [&] { fired << "second"; });
    ScheduledCall cancelled = scheduler.schedule(1ms, [&] { fired << "cancelled"; });
    ScheduledCall first = scheduler.schedule(0ms, [&] { fired << "first"; });
    cancelled.cancel();
    EXPECT_TRUE(first.isPending());
    EXPECT_FALSE(cancelled.isPending());

    runUntil(done);
    EXPECT_EQ(fired, (QStringList{"first", "second", "last"}));
    EXPECT_FALSE(first.isPending());
}

TEST(QtScheduler, DestroyingTheSchedulerDropsPendingCalls)
{
    bool ran = false;
    ScheduledCall call;
    {
        QtScheduler scheduler;
        call = scheduler.schedule(0ms, [&] { ran = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    call.cancel(); // harmless once the scheduler is gone
}

TEST(QtScheduler, SleepLastsAtLeastTheDelay)
{
    QtScheduler scheduler;
    SystemClock clock;
    const auto before = clock.elapsed();
    EXPECT_TRUE(QCoro::waitFor(scheduler.sleep(15ms)));
    EXPECT_GE(clock.elapsed() - before, 15ms);
}

TEST(QtScheduler, CancelledSleepEndsWithFalse)
{
    QtScheduler scheduler;
    CancellationSource source;
    auto sleep = scheduler.sleep(1h, source.token());
    std::thread([&] { source.cancel(); }).join();
    EXPECT_FALSE(QCoro::waitFor(sleep));
}

TEST(QtSchedulerDeathTest, ScheduleFromAnotherThreadIsAPreconditionFailure)
{
    EXPECT_DEATH(
        {
            QtScheduler scheduler;
            std::thread([&] { scheduler.schedule(0ms, [] {}); }).join();
        },
        "a scheduler is used on the thread that created it");
}

TEST(SystemClock, ReadsTheWallClockInUtcAndAMonotonicTime)
{
    SystemClock clock;
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = clock.now();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_LE(before, now);
    EXPECT_LE(now, QDateTime::currentDateTimeUtc());
    const auto first = clock.elapsed();
    EXPECT_GE(first, 0ms);
    EXPECT_LE(first, clock.elapsed());
}

} // namespace
