#pragma once

// A movie player in virtual time for model and view tests: loads finish when the scheduler next
// runs (or fail when told to), playing advances the position with the scheduler's clock in 1/30 s
// steps, and the shown picture is a small image whose grey level is the frame number at 30 fps of
// the movie time it stands for (what a test can read back).
#include "platform/media/movie_player.h"
#include "support/scheduler.h"

#include <QList>

namespace vl::platform {

class SimulatedMoviePlayer final : public MoviePlayer {
    Q_OBJECT
public:
    // `movieDuration` is what every loaded file lasts.
    SimulatedMoviePlayer(support::Scheduler& scheduler, double movieDuration, QObject* parent = nullptr);
    ~SimulatedMoviePlayer() override;

    void load(const MoviePlayerItem& item) override;
    void unload() override;
    bool hasItem() const override { return m_hasItem; }
    double duration() const override { return m_loaded ? m_duration : 0; }
    double position() const override { return m_position; }
    bool isPlaying() const override { return m_playing; }
    void play() override;
    void pause() override;
    void seek(double seconds) override;
    void setViewSize(QSize size) override { m_viewSize = size; }
    QImage currentFrame() const override { return m_frame; }

    // ---- for tests ----
    // Whether loads that finish from now on fail.
    bool failsLoads = false;
    // Loads finish only when finishLoads() is called.
    bool holdsLoads = false;
    void finishLoads();
    const QList<MoviePlayerItem>& loads() const { return m_loads; }
    QList<double> seeks() const { return m_seeks; }
    QSize viewSize() const { return m_viewSize; }
    // The movie time the shown picture stands for.
    double shownMovieTime() const { return m_shownMovieTime; }

private:
    void finishLoad(int generation);
    void tick();
    void show(double position);
    double movieTime(double played) const;

    support::Scheduler& m_scheduler;
    double m_movieDuration;
    QList<MoviePlayerItem> m_loads;
    QList<double> m_seeks;
    QList<MovieTimeRange> m_ranges;
    int m_generation = 0;
    bool m_hasItem = false;
    bool m_loaded = false;
    bool m_playing = false;
    double m_duration = 0;
    double m_position = 0;
    double m_shownMovieTime = 0;
    QSize m_viewSize;
    QImage m_frame;
    support::ScheduledCall m_pendingTick;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vl::platform
