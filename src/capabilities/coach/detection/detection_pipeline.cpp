#include "capabilities/coach/detection/detection_pipeline.h"

#include "capabilities/coach/detection/chrome/chrome_action_adapter.h"

namespace vl::coach {

using shortcuts::PointerSample;

DetectionPipeline::DetectionPipeline(foundation::AccessibilityClient accessibility,
                                     std::shared_ptr<shortcuts::StandardWindowControlMonitor> windowControlMonitor,
                                     std::shared_ptr<ClickTargetProbing> clickTargets,
                                     std::shared_ptr<foundation::AccessibilitySnapshotting> snapshotter,
                                     std::shared_ptr<ChromeRuntimeStateReading> chromeRuntimeReader)
    : m_accessibility(std::move(accessibility))
    , m_windowControlMonitor(std::move(windowControlMonitor))
    , m_clickTargets(std::move(clickTargets))
    , m_snapshotter(std::move(snapshotter))
    , m_chromeRuntimeReader(std::move(chromeRuntimeReader))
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

DetectionObservation DetectionPipeline::observe(const PointerSample& sample, const QSet<quint64>& clickThroughWindows,
                                                bool releaseSnapshot)
{
    const std::optional<platform::AccessibilityElement> target = clickTarget(sample, clickThroughWindows);
    if (m_windowControlMonitor)
        m_windowControlMonitor->handleSample(sample, target);
    if (m_finderTrashMonitor)
        m_finderTrashMonitor->handle(sample, target);
    if (sample.phase == PointerSample::Phase::up && (releaseSnapshot || m_pressReadBrowser) && target)
        return {m_snapshotter->snapshot(*target), std::nullopt};
    if (sample.phase != PointerSample::Phase::down)
        return {};
    m_pressReadBrowser = false;
    if (!target)
        return {};
    DetectionObservation observation{m_snapshotter->snapshot(*target), std::nullopt};
    const auto& snapshot = observation.snapshot;
    if (!snapshot || !m_chromeRuntimeReader || !snapshot->bundleIdentifier
        || !ChromeActionAdapter::bundleIdentifiers().contains(*snapshot->bundleIdentifier))
        return observation;
    m_pressReadBrowser = true;
    const ChromeRuntimeRequirement requirement = ChromeRuntimeState::isSettingsMenuItem(snapshot->hit)
                                                     ? ChromeRuntimeRequirement::settings
                                                     : ChromeRuntimeRequirement::tabs;
    observation.runtime = m_chromeRuntimeReader->read(snapshot->pid, requirement);
    return observation;
}

ChromeRuntimeState DetectionPipeline::readPostObservation(qint32 pid, ChromeRuntimeRequirement requirement)
{
    m_accessibility.forget(pid);
    if (!m_chromeRuntimeReader)
        return ChromeRuntimeState::unavailable();
    return m_chromeRuntimeReader->read(pid, requirement);
}

} // namespace vl::coach
