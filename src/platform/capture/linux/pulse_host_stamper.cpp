#include "platform/capture/linux/pulse_host_stamper.h"

#include <algorithm>
#include <cmath>

namespace vl::platform {

namespace {
// How far past its read a buffer's time may lie before the time goes back: the few milliseconds
// a sink renders ahead of the clock.
constexpr double kAfterItsRead = 0.01;
} // namespace

PulseHostStamper::PulseHostStamper(int sampleRate, double restampMargin, double settlingSeconds)
    : m_sampleRate(sampleRate)
    , m_restampMargin(restampMargin)
    , m_confirmingFrames(static_cast<std::uint64_t>(sampleRate / 2))
    , m_settlingFrames(static_cast<std::uint64_t>(std::max(0.0, std::round(settlingSeconds * sampleRate))))
{
    reset();
}

void PulseHostStamper::reset()
{
    m_settled = m_settlingFrames == 0;
    m_pendingAnchor = m_settled;
    m_anchor = 0;
    m_anchorFrame = 0;
    m_frames = 0;
    m_settlingAnchors.clear();
    m_latestAnchor.reset();
    m_lastAnchor.reset();
    m_aheadSince.reset();
}

double PulseHostStamper::upperBound(double now, std::uint64_t frames, std::uint64_t waitingFrames) const
{
    return now - static_cast<double>(std::max(frames, waitingFrames)) / m_sampleRate;
}

double PulseHostStamper::timeOf(std::uint64_t frame) const
{
    return m_anchor + (static_cast<double>(frame) - static_cast<double>(m_anchorFrame)) / m_sampleRate;
}

void PulseHostStamper::settleNow()
{
    if (m_settled)
        return;
    m_settled = true;
    m_anchorFrame = 0;
    std::optional<double> anchor;
    if (!m_settlingAnchors.empty()) {
        std::vector<double> sorted = m_settlingAnchors;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        anchor = sorted[sorted.size() / 2];
    } else {
        anchor = m_lastAnchor;
    }
    if (m_latestAnchor)
        anchor = anchor ? std::min(*anchor, *m_latestAnchor) : *m_latestAnchor;
    m_settlingAnchors.clear();
    // No reading at all: the next one sets the anchor.
    m_pendingAnchor = !anchor;
    m_anchor = anchor.value_or(0);
}

std::optional<double> PulseHostStamper::stamp(double now, double latency, std::uint64_t frames, std::uint64_t waitingFrames)
{
    const double latest = upperBound(now, frames, waitingFrames);
    const double measured = std::min(now - latency, latest);
    if (!m_settled) {
        const double before = static_cast<double>(m_frames) / m_sampleRate;
        m_lastAnchor = measured - before;
        m_latestAnchor = std::min(m_latestAnchor.value_or(latest - before), latest - before);
        if (2 * m_frames >= m_settlingFrames)
            m_settlingAnchors.push_back(measured - before);
        m_frames += frames;
        if (m_frames < m_settlingFrames)
            return std::nullopt;
        settleNow();
        return timeOf(m_frames - frames);
    }
    if (m_pendingAnchor) {
        m_pendingAnchor = false;
        m_anchor = measured;
        m_anchorFrame = m_frames;
    } else if (timeOf(m_frames) > latest + kAfterItsRead) {
        m_anchor -= timeOf(m_frames) - latest;
        m_aheadSince.reset();
    } else if (const double ahead = measured - timeOf(m_frames); ahead > m_restampMargin) {
        // Readings ahead for a while, not just one: the time goes on by the least of them.
        if (!m_aheadSince) {
            m_aheadSince = m_frames;
            m_leastAhead = ahead;
        }
        m_leastAhead = std::min(m_leastAhead, ahead);
        if (m_frames - *m_aheadSince >= m_confirmingFrames) {
            m_anchor = timeOf(m_frames) + m_leastAhead;
            m_anchorFrame = m_frames;
            m_aheadSince.reset();
        }
    } else {
        m_aheadSince.reset();
    }
    const double time = timeOf(m_frames);
    m_frames += frames;
    return time;
}

} // namespace vl::platform
