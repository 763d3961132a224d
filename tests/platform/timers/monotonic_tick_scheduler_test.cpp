// The uptime ticker in virtual time: the delay to a moment is served once, at once for a moment
// in the past, and not at all once cancelled.
#include "platform/timers/monotonic_tick_scheduler.h"

#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(MonotonicTickScheduler, FiresOnceWhenTheClockReachesTheMoment)
{
    vl::support::ManualScheduler clock;
    vl::platform::MonotonicTickScheduler ticker(clock, clock);
    int fired = 0;
    auto action = ticker.schedule(clock.now().addMSecs(1500), [&] { ++fired; });
    clock.advance(1499ms);
    EXPECT_EQ(fired, 0);
    clock.advance(1ms);
    EXPECT_EQ(fired, 1);
    clock.advance(10s);
    EXPECT_EQ(fired, 1);
    action->cancel(); // after it ran: nothing
    EXPECT_EQ(fired, 1);
}

TEST(MonotonicTickScheduler, AMomentInThePastFiresOnTheNextTurn)
{
    vl::support::ManualScheduler clock;
    vl::platform::MonotonicTickScheduler ticker(clock, clock);
    int fired = 0;
    auto action = ticker.schedule(clock.now().addSecs(-30), [&] { ++fired; });
    clock.advance(0ms);
    EXPECT_EQ(fired, 1);
}

TEST(MonotonicTickScheduler, CancellingOrDroppingPreventsTheHandler)
{
    vl::support::ManualScheduler clock;
    vl::platform::MonotonicTickScheduler ticker(clock, clock);
    int fired = 0;
    auto cancelled = ticker.schedule(clock.now().addSecs(1), [&] { ++fired; });
    cancelled->cancel();
    cancelled->cancel();
    ticker.schedule(clock.now().addSecs(1), [&] { ++fired; }); // dropped at once
    clock.advance(2s);
    EXPECT_EQ(fired, 0);
}

} // namespace
