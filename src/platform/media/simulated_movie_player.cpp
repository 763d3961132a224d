#include "platform/media/simulated_movie_player.h"

#include <algorithm>
#include <cmath>

namespace vl::platform {

namespace {
constexpr auto simulatedTickInterval = std::chrono::milliseconds(33);
}

SimulatedMoviePlayer::SimulatedMoviePlayer(support::Scheduler& scheduler, double movieDuration, QObject* parent)
    : MoviePlayer(parent), m_scheduler(scheduler), m_movieDuration(movieDuration)
{
}

SimulatedMoviePlayer::~SimulatedMoviePlayer()
{
    *m_alive = false;
    m_pendingTick.cancel();
}

void SimulatedMoviePlayer::load(const MoviePlayerItem& item)
{
    m_loads.append(item);
    pause();
    ++m_generation;
    m_hasItem = true;
    m_loaded = false;
    m_position = 0;
    m_frame = QImage();
    m_ranges = item.ranges.isEmpty() ? QList<MovieTimeRange>{{0, m_movieDuration}} : item.ranges;
    if (holdsLoads)
        return;
    const int generation = m_generation;
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler.schedule(std::chrono::milliseconds(0), [this, alive, generation] {
        if (!alive.expired())
            finishLoad(generation);
    });
}

void SimulatedMoviePlayer::finishLoads()
{
    finishLoad(m_generation);
}

void SimulatedMoviePlayer::finishLoad(int generation)
{
    if (generation != m_generation || !m_hasItem || m_loaded)
        return;
    if (failsLoads) {
        m_hasItem = false;
        Q_EMIT loadFinished(false);
        return;
    }
    m_loaded = true;
    m_duration = 0;
    for (const MovieTimeRange& range : m_ranges)
        m_duration += range.length();
    Q_EMIT loadFinished(true);
    show(m_position);
}

void SimulatedMoviePlayer::unload()
{
    pause();
    ++m_generation;
    m_hasItem = false;
    m_loaded = false;
    m_ranges.clear();
    m_position = 0;
    m_frame = QImage();
    Q_EMIT frameChanged();
}

void SimulatedMoviePlayer::play()
{
    if (!m_loaded || m_playing)
        return;
    m_playing = true;
    Q_EMIT playingChanged();
    std::weak_ptr<bool> alive = m_alive;
    m_pendingTick = m_scheduler.schedule(simulatedTickInterval, [this, alive] {
        if (!alive.expired())
            tick();
    });
}

void SimulatedMoviePlayer::pause()
{
    m_pendingTick.cancel();
    if (!m_playing)
        return;
    m_playing = false;
    Q_EMIT playingChanged();
}

void SimulatedMoviePlayer::tick()
{
    if (!m_playing)
        return;
    const double next = std::min(m_position + simulatedTickInterval.count() / 1000.0, m_duration);
    show(next);
    if (next >= m_duration) {
        pause();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_pendingTick = m_scheduler.schedule(simulatedTickInterval, [this, alive] {
        if (!alive.expired())
            tick();
    });
}

void SimulatedMoviePlayer::seek(double seconds)
{
    m_seeks.append(seconds);
    show(std::clamp(seconds, 0.0, std::max(duration(), 0.0)));
}

double SimulatedMoviePlayer::movieTime(double played) const
{
    double left = std::max(played, 0.0);
    for (const MovieTimeRange& range : m_ranges) {
        if (left < range.length())
            return range.start + left;
        left -= range.length();
    }
    return m_ranges.isEmpty() ? 0 : m_ranges.last().end;
}

void SimulatedMoviePlayer::show(double position)
{
    m_position = position;
    Q_EMIT positionChanged();
    if (!m_loaded)
        return;
    m_shownMovieTime = movieTime(position);
    QImage frame(16, 9, QImage::Format_RGB32);
    const int number = int(std::floor(m_shownMovieTime * 30 + 1e-6)) % 256;
    frame.fill(qRgb(number, number, number));
    m_frame = frame;
    Q_EMIT frameChanged();
}

} // namespace vl::platform
