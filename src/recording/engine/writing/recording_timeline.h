#pragma once

// Host time (capture seconds) to recording time: 0 at a movie's first frame, standing still while
// the take is paused.
#include <QList>

#include <optional>
#include <utility>

namespace vl::recording {

// Host-time intervals (pauses, or the times an audio source was switched off).
struct RecordingHostIntervals {
    // (start, end) in the order they were closed; end > start.
    QList<std::pair<double, double>> closed;
    std::optional<double> openSince;

    // Opens an interval at t unless one is open.
    void open(double t);
    // Closes the open interval at t; it is kept only when t is after its start.
    void close(double t);
    // Whether t lies in an interval: an open one started at or before t, or a closed one with
    // start <= t < end.
    bool contains(double t) const;

    friend bool operator==(const RecordingHostIntervals&, const RecordingHostIntervals&) = default;
};

struct RecordingTimeline {
    std::optional<double> origin;
    RecordingHostIntervals pauses;

    // Recording time at host time t, never negative; 0 without an origin. Stands still in a pause.
    double elapsed(double t) const;
    // Recording time of a sample captured at t; none without an origin or inside a pause. Not
    // clamped: before the origin it is negative.
    std::optional<double> recordingTime(double t) const;

    friend bool operator==(const RecordingTimeline&, const RecordingTimeline&) = default;

private:
    double pausedBefore(double t) const;
};

} // namespace vl::recording
