#include "platform/audio/linux/playback_end_clock.h"

#include <algorithm>
#include <cmath>

namespace vl::platform {

namespace {

std::chrono::milliseconds steadyNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

PlaybackEndClock::PlaybackEndClock(Now now) : m_now(now ? std::move(now) : Now(steadyNow)) {}

void PlaybackEndClock::start(double position, double duration, double rate)
{
    m_running = true;
    m_startedAt = m_now();
    m_position = std::max(0.0, position);
    m_duration = std::max(0.0, duration);
    // A rate of zero or less plays nothing; the clock then counts as at the normal rate, so that
    // a file never waits for ever.
    m_rate = rate > 0 ? rate : 1.0;
}

void PlaybackEndClock::setDuration(double duration)
{
    m_duration = std::max(0.0, duration);
}

void PlaybackEndClock::stop()
{
    m_running = false;
}

std::optional<std::chrono::milliseconds> PlaybackEndClock::untilOverdue() const
{
    if (!m_running || m_duration <= 0)
        return std::nullopt;
    const double remainingMs = std::max(0.0, m_duration - m_position) / m_rate * 1000.0;
    const auto allowed = std::chrono::milliseconds(std::llround(remainingMs * (1.0 + lengthMargin))) + fixedMargin;
    const auto elapsed = m_now() - m_startedAt;
    return std::max(std::chrono::milliseconds(0), allowed - elapsed);
}

bool PlaybackEndClock::isOverdue() const
{
    const auto left = untilOverdue();
    return left && left->count() == 0;
}

} // namespace vl::platform
