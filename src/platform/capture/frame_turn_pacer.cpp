#include "platform/capture/frame_turn_pacer.h"

#include <algorithm>
#include <cmath>

namespace vl::platform {

FrameTurnPacer::FrameTurnPacer(double origin, double interval, int waitingAtMost, int turnsMadeUpAtMost)
    : m_origin(origin)
    , m_interval(interval)
    // A look a sixteenth of a turn after the change was reported: a drawing sent in several
    // pieces is mostly whole by then, and the picture still waits for its turn.
    , m_settle(interval / 16)
    // Four looks at most between turns: a screen that reports changes faster than the grid turns
    // (or changes that show nothing new) costs no more than that, and two changes that came a
    // quarter turn apart are both looked at.
    , m_spacing(interval / 4)
    , m_waitingAtMost(std::max(1, waitingAtMost))
    , m_turnsMadeUpAtMost(std::max(1, turnsMadeUpAtMost))
{
}

FrameTurnPacer::Step FrameTurnPacer::next(double now, bool changeReported)
{
    // Turns a busy machine kept the thread from are made up a second's worth at most: one that
    // slept for minutes does not hand on minutes of the picture before.
    const double passed = std::floor((now - m_origin) / m_interval);
    if (std::isfinite(passed)) {
        const auto current = static_cast<int64_t>(passed);
        if (current - m_turn > m_turnsMadeUpAtMost)
            m_turn = current - m_turnsMadeUpAtMost;
    }
    const double due = turnTime(m_turn);
    if (now >= due)
        return Step{Step::Kind::turn, due, false, m_turn, now >= turnTime(m_turn + 1)};
    if (!changeReported) {
        m_changeSeenAt.reset();
        return Step{Step::Kind::wait, due, true, m_turn, false};
    }
    if (!m_changeSeenAt)
        m_changeSeenAt = now;
    // Full: the change is looked at by the next turn that finds nothing waiting.
    if (int(m_waiting.size()) >= m_waitingAtMost)
        return Step{Step::Kind::wait, due, false, m_turn, false};
    double lookAt = *m_changeSeenAt + m_settle;
    if (m_lastLook)
        lookAt = std::max(lookAt, *m_lastLook + m_spacing);
    if (now >= lookAt)
        return Step{Step::Kind::look, now, false, m_turn, false};
    return Step{Step::Kind::wait, std::min(lookAt, due), false, m_turn, false};
}

void FrameTurnPacer::looked(double now, std::optional<int> picture)
{
    m_lastLook = now;
    m_changeSeenAt.reset();
    if (picture)
        m_waiting.push_back(*picture);
}

std::optional<int> FrameTurnPacer::handOn(int64_t turn)
{
    m_turn = std::max(m_turn, turn + 1);
    if (m_waiting.empty())
        return std::nullopt;
    const int picture = m_waiting.front();
    m_waiting.pop_front();
    return picture;
}

} // namespace vl::platform
