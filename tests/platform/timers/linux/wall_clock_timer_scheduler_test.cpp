// The wall-clock scheduler on the real clock: a moment 300 ms ahead is kept to within the 100 ms
// leeway and never early, a moment in the past fires at once, and a cancelled wake-up never fires.
// The event loop runs until the handler or a generous bound; nothing sleeps.
#include "platform/timers/linux/wall_clock_timer_scheduler.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace {

// Runs the event loop until `fired` is set or the bound passes.
void runUntil(const std::optional<QDateTime>& fired, int boundMs, QEventLoop& loop)
{
    if (fired)
        return;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    bound.start(boundMs);
    loop.exec();
}

TEST(WallClockTimerScheduler, ADeadlineAheadFiresWithinItsLeeway)
{
    vl::platform::WallClockTimerScheduler scheduler;
    QEventLoop loop;
    std::optional<QDateTime> fired;
    int calls = 0;
    const QDateTime deadline = QDateTime::currentDateTimeUtc().addMSecs(300);
    auto action = scheduler.schedule(deadline, [&] {
        fired = QDateTime::currentDateTimeUtc();
        ++calls;
        loop.quit();
    });
    runUntil(fired, 5000, loop);
    ASSERT_TRUE(fired.has_value());
    const qint64 lateness = deadline.msecsTo(*fired);
    EXPECT_GE(lateness, 0);
    EXPECT_LE(lateness, 100);
    // One-shot: the loop goes on a while longer and nothing more arrives.
    QEventLoop more;
    std::optional<QDateTime> never;
    runUntil(never, 200, more);
    EXPECT_EQ(calls, 1);
}

TEST(WallClockTimerScheduler, ADeadlineInThePastFiresAtOnce)
{
    vl::platform::WallClockTimerScheduler scheduler;
    QEventLoop loop;
    std::optional<QDateTime> fired;
    const QDateTime asked = QDateTime::currentDateTimeUtc();
    auto action = scheduler.schedule(asked.addSecs(-3600), [&] {
        fired = QDateTime::currentDateTimeUtc();
        loop.quit();
    });
    runUntil(fired, 5000, loop);
    ASSERT_TRUE(fired.has_value());
    EXPECT_LE(asked.msecsTo(*fired), 100);
}

TEST(WallClockTimerScheduler, ACancelledOrDroppedWakeUpNeverFires)
{
    vl::platform::WallClockTimerScheduler scheduler;
    int fired = 0;
    auto cancelled = scheduler.schedule(QDateTime::currentDateTimeUtc().addMSecs(20), [&] { ++fired; });
    cancelled->cancel();
    cancelled->cancel();
    scheduler.schedule(QDateTime::currentDateTimeUtc().addMSecs(20), [&] { ++fired; }); // dropped at once
    // A third wake-up, later than both, marks the end of the wait.
    QEventLoop loop;
    std::optional<QDateTime> marker;
    auto last = scheduler.schedule(QDateTime::currentDateTimeUtc().addMSecs(150), [&] {
        marker = QDateTime::currentDateTimeUtc();
        loop.quit();
    });
    runUntil(marker, 5000, loop);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(fired, 0);
}

TEST(WallClockTimerScheduler, AHandlerMayDropItsOwnActionAndScheduleTheNext)
{
    vl::platform::WallClockTimerScheduler scheduler;
    QEventLoop loop;
    std::unique_ptr<vl::platform::TimerScheduledAction> pending;
    int fired = 0;
    std::function<void()> handler = [&] {
        ++fired;
        if (fired < 3)
            pending = scheduler.schedule(QDateTime::currentDateTimeUtc(), handler); // drops the running one
        else
            loop.quit();
    };
    pending = scheduler.schedule(QDateTime::currentDateTimeUtc(), handler);
    std::optional<QDateTime> never;
    runUntil(never, 5000, loop);
    EXPECT_EQ(fired, 3);
}

} // namespace
