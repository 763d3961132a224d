#include "capabilities/coach/detection/detection_pipeline.h"

namespace vl::coach {

using shortcuts::PointerSample;

DetectionPipeline::DetectionPipeline(foundation::AccessibilityClient accessibility,
                                     std::shared_ptr<shortcuts::StandardWindowControlMonitor> windowControlMonitor,
                                     std::shared_ptr<ClickTargetProbing> clickTargets,
                                     std::shared_ptr<foundation::AccessibilitySnapshotting> snapshotter)
    : m_accessibility(std::move(accessibility))
    , m_windowControlMonitor(std::move(windowControlMonitor))
    , m_clickTargets(std::move(clickTargets))
    , m_snapshotter(std::move(snapshotter))
{
}

std::optional<platform::AccessibilityElement> DetectionPipeline::clickTarget(const PointerSample& sample,
                                                                            const QSet<quint64>& clickThroughWindows)
{
    if (sample.phase != PointerSample::Phase::down && sample.phase != PointerSample::Phase::up)
        return std::nullopt;
    // Every press and release asks again the applications that had stopped answering.
    m_accessibility.forgetAll();
    const std::optional<qint32> pid = m_clickTargets->processIdentifier(sample.location, clickThroughWindows);
    if (!pid)
        return std::nullopt;
    return m_accessibility.elementAtPosition(*pid, sample.location);
}

DetectionObservation DetectionPipeline::observe(const PointerSample& sample, const QSet<quint64>& clickThroughWindows)
{
    const std::optional<platform::AccessibilityElement> target = clickTarget(sample, clickThroughWindows);
    if (m_windowControlMonitor)
        m_windowControlMonitor->handleSample(sample, target);
    if (sample.phase != PointerSample::Phase::down || !target)
        return {};
    return {m_snapshotter->snapshot(*target)};
}

} // namespace vl::coach
