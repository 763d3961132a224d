// The wall-clock end of a file being played: its remaining length at its rate, and the margin,
// counted from the latest start.
#include "platform/audio/linux/playback_end_clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vl::platform::PlaybackEndClock;

namespace {

struct ManualTime {
    std::chrono::milliseconds now{1'000'000};
    PlaybackEndClock::Now reader()
    {
        return [this] { return now; };
    }
};

} // namespace

TEST(PlaybackEndClockTest, AFileIsOverdueAfterItsRemainingLengthAtItsRateAndTheMargin)
{
    struct Case {
        const char* name;
        double position;
        double duration;
        double rate;
        std::chrono::milliseconds allowed;
    };
    const Case cases[] = {
        // 10 s: 10 s, a tenth more, and the fixed 2 s.
        {"whole file", 0, 10, 1, 13000ms},
        {"from the middle", 6, 10, 1, 6400ms},
        {"twice as fast", 0, 10, 2, 7500ms},
        {"half as fast", 0, 10, 0.5, 24000ms},
        {"at its end already", 10, 10, 1, 2000ms},
        {"past its end", 12, 10, 1, 2000ms},
        {"a rate of zero counts as the normal one", 0, 10, 0, 13000ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualTime time;
        PlaybackEndClock clock(time.reader());
        clock.start(c.position, c.duration, c.rate);
        EXPECT_EQ(clock.untilOverdue(), c.allowed);
        time.now += c.allowed - 1ms;
        EXPECT_FALSE(clock.isOverdue());
        EXPECT_EQ(clock.untilOverdue(), 1ms);
        time.now += 1ms;
        EXPECT_TRUE(clock.isOverdue());
        time.now += 1h;
        EXPECT_EQ(clock.untilOverdue(), 0ms);
    }
}

TEST(PlaybackEndClockTest, AnUnknownLengthOrAStoppedClockIsNeverOverdue)
{
    ManualTime time;
    PlaybackEndClock clock(time.reader());
    EXPECT_FALSE(clock.untilOverdue().has_value());

    // Played while the file still loads: the clock counts from the start once the length is known.
    clock.start(0, 0, 1);
    time.now += 1h;
    EXPECT_FALSE(clock.untilOverdue().has_value());
    EXPECT_FALSE(clock.isOverdue());
    clock.setDuration(10);
    EXPECT_TRUE(clock.isOverdue());

    // A pause stops it; the resume counts again from the position it resumed at.
    clock.stop();
    EXPECT_FALSE(clock.untilOverdue().has_value());
    clock.start(5, 10, 1);
    EXPECT_EQ(clock.untilOverdue(), 7500ms);
}
