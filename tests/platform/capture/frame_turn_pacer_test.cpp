// The capture's pacing against a simulated screen on a simulated clock, driven the way the X11
// video stream drives it: waits that a change ends (reported a millisecond after it is drawn),
// looks that take their time and read the screen as it is then, turns that hand on. A screen that
// changes every turn at moments of its own, or faster than the turns, gives a movie whose every
// frame shows a picture of its own, none lost while the screen is no faster than the turns and
// none late by more than two turns; a still screen is looked at on the turns alone.
#include "platform/capture/frame_turn_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using vl::platform::FrameTurnPacer;

constexpr double kTurn = 1.0 / 30;
// A change reaches the capture thread this long after it is drawn; a look takes this long.
constexpr double kReported = 0.001;
constexpr double kLookTakes = 0.006;

struct PacedScreen {
    // When each picture is drawn, in order; picture i is the screen from draws[i] on.
    std::vector<double> draws;

    // The picture on the screen at `t` (-1 before the first).
    int pictureAt(double t) const
    {
        return int(std::upper_bound(draws.begin(), draws.end(), t) - draws.begin()) - 1;
    }
    // The first drawing after `t`, if any.
    std::optional<double> drawAfter(double t) const
    {
        const auto next = std::upper_bound(draws.begin(), draws.end(), t);
        return next == draws.end() ? std::nullopt : std::optional<double>(*next);
    }
};

struct PacedTake {
    // The picture each turn showed (-1: none yet), and when each picture was first shown.
    std::vector<int> shown;
    std::vector<double> firstShownAt;
    int looksBetweenTurns = 0;
};

// Runs the pacer for `seconds` against `screen` as the stream's capture thread does.
PacedTake pacedTake(const PacedScreen& screen, double seconds)
{
    FrameTurnPacer pacer(0, kTurn, 2, 30);
    PacedTake take;
    take.firstShownAt.assign(screen.draws.size(), -1);
    double now = 0;
    // The screen as the last look read it; what the pictures waiting and the last one hold.
    double readAt = -1;
    int newest = -1;
    int last = -1;
    bool changeReported = false;
    const auto changedSinceRead = [&](double t) { return screen.pictureAt(t) != screen.pictureAt(readAt); };
    const auto look = [&] {
        readAt = now;
        const int picture = screen.pictureAt(now);
        now += kLookTakes;
        changeReported = false;
        if (picture >= 0 && picture != newest) {
            newest = picture;
            pacer.looked(readAt, picture);
        } else {
            pacer.looked(readAt, std::nullopt);
        }
    };
    // A pacer that never lets the clock move (a wait for a change already reported) would hold
    // the capture thread in a loop: far fewer steps than this make a take.
    const int stepsAtMost = int(seconds * 30 * 20);
    for (int steps = 0; now < seconds; ++steps) {
        if (steps > stepsAtMost) {
            ADD_FAILURE() << "the capture thread spins at " << now << " s";
            break;
        }
        const FrameTurnPacer::Step step = pacer.next(now, changeReported);
        switch (step.kind) {
        case FrameTurnPacer::Step::Kind::wait:
            if (step.watch) {
                // A change drawn since the last read is reported at once; the next one when it comes.
                if (changedSinceRead(now - kReported)) {
                    changeReported = true;
                    break;
                }
                const auto drawn = screen.drawAfter(std::max(readAt, now - kReported));
                if (drawn && *drawn + kReported < step.until) {
                    now = std::max(now, *drawn + kReported);
                    changeReported = true;
                } else {
                    now = std::max(now, step.until);
                }
            } else {
                now = std::max(now, step.until);
            }
            break;
        case FrameTurnPacer::Step::Kind::look:
            ++take.looksBetweenTurns;
            look();
            break;
        case FrameTurnPacer::Step::Kind::turn:
            if (!step.late && !pacer.hasWaiting()) {
                look();
            }
            if (const auto picture = pacer.handOn(step.turn))
                last = *picture;
            if (size_t(step.turn) >= take.shown.size())
                take.shown.resize(size_t(step.turn) + 1, -1);
            take.shown[size_t(step.turn)] = last;
            if (last >= 0 && take.firstShownAt[size_t(last)] < 0)
                take.firstShownAt[size_t(last)] = pacer.turnTime(step.turn);
            break;
        }
    }
    return take;
}

// A screen drawn `perSecond` times a second from `start`, each drawing up to `jitter` turns early
// or late but never within a quarter turn of the one before (a fixed seed: the same moments every
// run).
PacedScreen changingScreen(double perSecond, double start, double jitter, double seconds)
{
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> offset(-jitter * kTurn, jitter * kTurn);
    PacedScreen screen;
    for (int i = 0; start + i / perSecond < seconds; ++i) {
        const double at = std::max(0.0, start + i / perSecond + offset(random));
        screen.draws.push_back(screen.draws.empty() ? at : std::max(at, screen.draws.back() + kTurn / 4));
    }
    return screen;
}

struct ChangingCase {
    std::string name;
    double perSecond;
    // Where the drawings fall between the turns (0: on them), and how far they stray.
    double phase;
    double jitter;
};

class FrameTurnPacerChangingTest : public ::testing::TestWithParam<ChangingCase> {};

TEST_P(FrameTurnPacerChangingTest, EveryFrameShowsAPictureOfItsOwnAndNoneIsLostOrLate)
{
    const ChangingCase& c = GetParam();
    constexpr double seconds = 20;
    const PacedScreen screen = changingScreen(c.perSecond, 0.5 + c.phase * kTurn, c.jitter, seconds);
    const PacedTake take = pacedTake(screen, seconds);
    ASSERT_GE(take.shown.size(), size_t(seconds * 30) - 1);

    // From the first picture on, every turn shows a picture the turn before did not (the grid
    // runs no faster than the screen changes).
    const auto first = std::find_if(take.shown.begin(), take.shown.end(), [](int p) { return p >= 0; });
    ASSERT_NE(first, take.shown.end());
    int repeats = 0;
    for (auto turn = first + 1; turn != take.shown.end(); ++turn)
        repeats += *turn == *(turn - 1) ? 1 : 0;
    const int turns = int(take.shown.end() - first);

    int lost = 0;
    double latest = 0;
    // The last second's pictures may still wait when the take ends.
    for (size_t i = 0; i < screen.draws.size() && screen.draws[i] < seconds - 1; ++i) {
        if (take.firstShownAt[i] < 0) {
            ++lost;
            continue;
        }
        latest = std::max(latest, take.firstShownAt[i] - screen.draws[i]);
    }
    if (c.perSecond >= 30 && c.jitter < 0.5) {
        // Only where the screen's drawings fell short of the turns may a turn repeat its picture
        // (and the first turn the drawings leave empty, before any picture waits).
        EXPECT_LE(repeats, std::max(0, turns - int(screen.draws.size())) + 1) << repeats << " of " << turns << " turns";
    }
    if (c.perSecond <= 30) {
        EXPECT_EQ(lost, 0) << "of " << screen.draws.size() << " pictures drawn";
    }
    // A picture shows at the latest two turns after its own (two wait at most).
    EXPECT_LE(latest, 3 * kTurn) << latest;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FrameTurnPacerChangingTest,
    ::testing::Values(ChangingCase{"AtTheGridsRateOnItsTurns", 30, 0, 0.4},
                      ChangingCase{"AtTheGridsRateBetweenItsTurns", 30, 0.5, 0.4},
                      ChangingCase{"AtTheGridsRateStrayingAllOver", 30, 0.2, 0.9},
                      ChangingCase{"SlowerThanTheGrid", 25, 0, 0.45},
                      ChangingCase{"TwiceAsFastAsTheGrid", 60, 0, 0.2}),
    [](const ::testing::TestParamInfo<ChangingCase>& info) { return info.param.name; });

TEST(FrameTurnPacerTest, AStillScreenIsLookedAtOnTheTurnsAlone)
{
    PacedScreen screen;
    screen.draws = {0.25};
    const PacedTake take = pacedTake(screen, 2);
    EXPECT_LE(take.looksBetweenTurns, 1);
    ASSERT_GE(take.shown.size(), size_t(59));
    for (size_t turn = 8; turn < take.shown.size(); ++turn)
        EXPECT_EQ(take.shown[turn], 0) << turn;
}

TEST(FrameTurnPacerTest, TurnsAMachineSleptThroughAreMadeUpASecondsWorthAtMost)
{
    FrameTurnPacer pacer(10, kTurn, 2, 30);
    ASSERT_EQ(pacer.next(10, false).kind, FrameTurnPacer::Step::Kind::turn);
    pacer.looked(10, 0);
    ASSERT_EQ(pacer.handOn(0), std::optional<int>(0));
    // Ten seconds asleep: the last thirty turns before now are handed on late, then the current.
    const double now = 20 + kTurn / 2;
    std::vector<int64_t> turns;
    // Far more turns than a second's worth: a pacer that hands on every turn slept through (or
    // the same turn again and again) ends the loop here as a failure, not as a test that never ends.
    constexpr size_t kTurnsAtMost = 1000;
    for (;;) {
        const FrameTurnPacer::Step step = pacer.next(now, false);
        if (step.kind != FrameTurnPacer::Step::Kind::turn)
            break;
        ASSERT_LT(turns.size(), kTurnsAtMost) << "the pacer keeps handing on turns at " << now << " s, now turn " << step.turn;
        turns.push_back(step.turn);
        EXPECT_EQ(step.late, step.turn != 300) << step.turn;
        EXPECT_FALSE(pacer.handOn(step.turn));
    }
    ASSERT_EQ(turns.size(), size_t(31));
    EXPECT_EQ(turns.front(), 270);
    EXPECT_EQ(turns.back(), 300);
}

} // namespace
