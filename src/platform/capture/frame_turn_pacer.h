#pragma once

// When a capture thread looks at the screen and which picture each turn of its fixed frame grid
// shows. A screen that changes about as often as the grid turns (a video, an animation) changes
// at moments of its own: looked at only on the turns, the picture of a turn that saw two changes
// is lost and the turn after, which saw none, shows the one before again, a quarter of them on a
// busy machine. So a change the screen reports between turns is looked at soon after it comes
// (a settling moment after it, and a spacing from the look before, so that a drawing in several
// pieces or a screen changing faster than the grid does not set the pace), and the picture waits
// for the next turn; a turn shows the oldest picture waiting, a turn with none waiting is looked
// at when it comes (what reports no change, the pointer and click rings, is seen there) and shows
// that picture or the one before again. At most `waitingAtMost` pictures wait: once that many
// do, no look is taken until a turn takes one (a picture shows at most that many turns late).
//
// Turns the thread could not keep (a busy machine) are handed on late with their own times, a
// second's worth at most: the turns before that are skipped.
//
// Times are seconds on the thread's clock; turn 0 is at `origin`. Not thread-safe: the capture
// thread owns it.
#include <cstdint>
#include <deque>
#include <optional>

namespace vl::platform {

class FrameTurnPacer {
public:
    struct Step {
        enum class Kind {
            // Nothing to do before `until`; `watch`: wake up sooner for a change the screen reports.
            wait,
            // Look at the screen now, between turns.
            look,
            // Turn `turn` is due: look first when nothing waits and it is not `late`, then hand on.
            turn,
        };
        Kind kind = Kind::wait;
        double until = 0;
        bool watch = false;
        int64_t turn = 0;
        // `turn`: the next turn is due as well (a late one shows what waits, or the one before).
        bool late = false;
    };

    FrameTurnPacer(double origin, double interval, int waitingAtMost, int turnsMadeUpAtMost);

    double turnTime(int64_t turn) const { return m_origin + double(turn) * m_interval; }

    // What to do at `now`, with `changeReported` whether the screen reported a change since the
    // last look.
    Step next(double now, bool changeReported);
    // A look taken at `now` and what it gave: a picture (the caller's name for it) that differs
    // from the one before, or nothing new.
    void looked(double now, std::optional<int> picture);
    bool hasWaiting() const { return !m_waiting.empty(); }
    int waitingCount() const { return int(m_waiting.size()); }
    // Hands on the turn next() gave: the oldest picture waiting, or nothing (the picture before
    // shows again).
    std::optional<int> handOn(int64_t turn);

private:
    double m_origin;
    double m_interval;
    double m_settle;
    double m_spacing;
    int m_waitingAtMost;
    int m_turnsMadeUpAtMost;
    int64_t m_turn = 0;
    std::optional<double> m_lastLook;
    std::optional<double> m_changeSeenAt;
    std::deque<int> m_waiting;
};

} // namespace vl::platform
