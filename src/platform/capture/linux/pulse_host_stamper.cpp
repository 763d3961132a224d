#include "platform/capture/linux/pulse_host_stamper.h"

#include <algorithm>

namespace vl::platform {

PulseHostStamper::PulseHostStamper(int sampleRate, double restampMargin)
    : m_sampleRate(sampleRate), m_restampMargin(restampMargin)
{
}

double PulseHostStamper::stamp(double now, double latency, std::uint64_t frames, std::uint64_t waitingFrames)
{
    const double latest = now - static_cast<double>(std::max(frames, waitingFrames)) / m_sampleRate;
    const double measured = std::min(now - latency, latest);
    const double predicted = m_anchor + static_cast<double>(m_framesSinceAnchor) / m_sampleRate;
    if (!m_anchored || measured - predicted > m_restampMargin) {
        m_anchored = true;
        m_anchor = measured;
        m_framesSinceAnchor = 0;
    }
    const double time = m_anchor + static_cast<double>(m_framesSinceAnchor) / m_sampleRate;
    m_framesSinceAnchor += frames;
    return time;
}

} // namespace vl::platform
