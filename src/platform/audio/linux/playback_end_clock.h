#pragma once

// When a file being played must have reached its end by the wall clock. Qt's FFmpeg player can
// fail to report the end of a file when the sound server stops taking its samples: seen on a
// loaded machine with PulseAudio, the player stays playing for good while its position creeps a
// millisecond a second. The player ends such a file itself once it has had the whole of its
// remaining length of playing time, at its rate, and a margin for the sound server's latency.
//
// Paused time does not count: the owner stops the clock at a pause and starts it again on resume.
#include <chrono>
#include <functional>
#include <optional>

namespace vl::platform {

class PlaybackEndClock {
public:
    // A steady clock's reading; tests give their own.
    using Now = std::function<std::chrono::milliseconds()>;

    // Beyond the remaining length: a fixed part for the output's latency, and a share of the length
    // for a duration the container states a little short.
    static constexpr std::chrono::milliseconds fixedMargin{2000};
    static constexpr double lengthMargin = 0.1;

    explicit PlaybackEndClock(Now now = {});

    // Playing from `position` seconds, at `rate`, of a file `duration` seconds long (0: not known
    // yet, and the clock waits for it).
    void start(double position, double duration, double rate);
    // The length learnt after the start (a file still loading when it was played).
    void setDuration(double duration);
    void stop();

    // How long until the file is overdue; none while stopped or while the length is unknown, zero
    // once it is overdue.
    std::optional<std::chrono::milliseconds> untilOverdue() const;
    bool isOverdue() const;

private:
    Now m_now;
    bool m_running = false;
    std::chrono::milliseconds m_startedAt{0};
    double m_position = 0;
    double m_duration = 0;
    double m_rate = 1;
};

} // namespace vl::platform
