// The menu-bar countdown: the soonest running timer's clock with the count of the others, the
// words a screen reader speaks, and the moment the clock next changes.
#include "capabilities/timers/timer_countdown.h"

#include <gtest/gtest.h>

using vl::timers::TimerItem;

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

TimerItem runningFor(double remaining, std::optional<QString> name = std::nullopt, double duration = 600)
{
    return {QUuid::createUuid(), std::move(name), duration, TimerItem::Running{vl::timers::addingSeconds(now, remaining)}};
}

TEST(TimerCountdown, ShowsTheSoonestTimerAndCountsTheOthers)
{
    const std::vector<TimerItem> ordered{
        TimerItem{QUuid::createUuid(), QStringLiteral("done"), 60, TimerItem::Finished{now, false}},
        runningFor(61.2, QStringLiteral("tea")), runningFor(300), runningFor(4000),
        TimerItem{QUuid::createUuid(), std::nullopt, 60, TimerItem::Paused{5}},
    };
    const auto texts = vl::timers::countdownTexts(ordered, now);
    EXPECT_EQ(texts.title, QStringLiteral("1:02 +2"));
    EXPECT_EQ(texts.spokenTitle, QStringLiteral("tea, 1 minute, 2 seconds left, and 2 more timers"));
    EXPECT_EQ(vl::timers::nextCountdownRefresh(ordered, now), now.addMSecs(210));
}

TEST(TimerCountdown, OneTimerWithoutANameGoesByItsLength)
{
    const std::vector<TimerItem> ordered{runningFor(3600, std::nullopt, 5400), runningFor(7200)};
    const auto texts = vl::timers::countdownTexts(ordered, now);
    EXPECT_EQ(texts.title, QStringLiteral("1:00:00 +1"));
    EXPECT_EQ(texts.spokenTitle, QStringLiteral("1 hr 30 min timer, 1 hour left, and 1 more timer"));
    // On a whole second the clock changes a full second later.
    EXPECT_EQ(vl::timers::nextCountdownRefresh(ordered, now), now.addMSecs(1010));
}

TEST(TimerCountdown, NothingWithoutARunningTimer)
{
    const std::vector<TimerItem> ordered{TimerItem{QUuid::createUuid(), std::nullopt, 60, TimerItem::Paused{5}}};
    EXPECT_EQ(vl::timers::countdownTexts(ordered, now), vl::timers::CountdownTexts{});
    EXPECT_EQ(vl::timers::nextCountdownRefresh(ordered, now), std::nullopt);
    EXPECT_EQ(vl::timers::countdownTexts({}, now), vl::timers::CountdownTexts{});
}

TEST(TimerCountdown, ATimerPastItsEndShowsZero)
{
    const std::vector<TimerItem> ordered{runningFor(-2, QStringLiteral("eggs"))};
    const auto texts = vl::timers::countdownTexts(ordered, now);
    EXPECT_EQ(texts.title, QStringLiteral("0:00"));
    EXPECT_EQ(texts.spokenTitle, QStringLiteral("eggs, 0 seconds left"));
}

TEST(TimerCountdown, SpokenDurations)
{
    EXPECT_EQ(vl::timers::spokenDuration(0), QStringLiteral("0 seconds"));
    EXPECT_EQ(vl::timers::spokenDuration(1), QStringLiteral("1 second"));
    EXPECT_EQ(vl::timers::spokenDuration(59.1), QStringLiteral("1 minute"));
    EXPECT_EQ(vl::timers::spokenDuration(3725), QStringLiteral("1 hour, 2 minutes, 5 seconds"));
    EXPECT_EQ(vl::timers::spokenDuration(7200), QStringLiteral("2 hours"));
}

} // namespace
