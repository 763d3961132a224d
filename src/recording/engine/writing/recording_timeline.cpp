#include "recording/engine/writing/recording_timeline.h"

#include <algorithm>

namespace vl::recording {

void RecordingHostIntervals::open(double t)
{
    if (!openSince)
        openSince = t;
}

void RecordingHostIntervals::close(double t)
{
    if (!openSince)
        return;
    const double start = *openSince;
    openSince.reset();
    if (t > start)
        closed.append({start, t});
}

bool RecordingHostIntervals::contains(double t) const
{
    if (openSince && t >= *openSince)
        return true;
    return std::any_of(closed.begin(), closed.end(), [t](const auto& pair) { return pair.first <= t && t < pair.second; });
}

double RecordingTimeline::pausedBefore(double t) const
{
    const double o = *origin;
    double paused = 0;
    for (const auto& [s, e] : pauses.closed)
        paused += std::max(0.0, std::min(t, e) - std::max(o, s));
    return paused;
}

double RecordingTimeline::elapsed(double t) const
{
    if (!origin)
        return 0;
    const double o = *origin;
    const double open = pauses.openSince ? std::max(0.0, t - std::max(o, *pauses.openSince)) : 0.0;
    return std::max(0.0, t - o - pausedBefore(t) - open);
}

std::optional<double> RecordingTimeline::recordingTime(double t) const
{
    if (!origin)
        return std::nullopt;
    if (pauses.contains(t))
        return std::nullopt;
    return t - *origin - pausedBefore(t);
}

} // namespace vl::recording
