#include "recording/engine/writing/recording_timeline.h"

#include <gtest/gtest.h>

namespace {

using vl::recording::RecordingHostIntervals;
using vl::recording::RecordingTimeline;

TEST(RecordingTimeline, ClosedPauses)
{
    RecordingTimeline timeline;
    timeline.origin = 100;
    timeline.pauses.open(110);
    timeline.pauses.close(120);
    EXPECT_DOUBLE_EQ(timeline.elapsed(125), 15);
    EXPECT_EQ(timeline.recordingTime(125), 15);
    EXPECT_FALSE(timeline.recordingTime(115));
    EXPECT_FALSE(timeline.recordingTime(110));
    EXPECT_EQ(timeline.recordingTime(120), 10);
    EXPECT_EQ(timeline.recordingTime(95), -5);
}

TEST(RecordingTimeline, OpenPauseStandsStill)
{
    RecordingTimeline timeline;
    timeline.origin = 100;
    timeline.pauses.open(130);
    for (double t : {140.0, 150.0, 1000.0})
        EXPECT_DOUBLE_EQ(timeline.elapsed(t), 30);
    EXPECT_FALSE(timeline.recordingTime(140));
    EXPECT_EQ(timeline.recordingTime(129), 29);
    // A second open keeps the first start.
    timeline.pauses.open(135);
    EXPECT_EQ(timeline.pauses.openSince, 130);
}

TEST(RecordingTimeline, PauseBeforeTheOriginAndClosingAtItsStart)
{
    RecordingTimeline timeline;
    timeline.origin = 100;
    timeline.pauses.open(90);
    timeline.pauses.close(105);
    EXPECT_DOUBLE_EQ(timeline.elapsed(110), 5);

    RecordingHostIntervals intervals;
    intervals.open(5);
    intervals.close(5);
    EXPECT_TRUE(intervals.closed.isEmpty());
    EXPECT_FALSE(intervals.openSince);
    intervals.close(9); // nothing open
    EXPECT_TRUE(intervals.closed.isEmpty());

    RecordingTimeline none;
    EXPECT_EQ(none.elapsed(50), 0);
    EXPECT_FALSE(none.recordingTime(50));
    EXPECT_EQ(none, RecordingTimeline{});
}

} // namespace
