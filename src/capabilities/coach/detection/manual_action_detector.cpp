#include "capabilities/coach/detection/manual_action_detector.h"

#include "platform/accessibility/accessibility_names.h"
#include "support/clock.h"

#include <map>

namespace vl::coach {

using foundation::AccessibilitySnapshot;
using foundation::AXNodeSnapshot;
using shortcuts::CoachingEvent;
using shortcuts::PointerSample;

std::shared_ptr<ManualActionDetector> ManualActionDetector::create(Parts parts)
{
    return std::shared_ptr<ManualActionDetector>(new ManualActionDetector(std::move(parts)));
}

ManualActionDetector::ManualActionDetector(Parts parts)
    : m_parts(std::move(parts))
{
}

ManualActionDetector::~ManualActionDetector()
{
    if (m_parts.monitor) {
        m_parts.monitor->stop();
        m_parts.monitor->onSample() = {};
        m_parts.monitor->onTapRecovered() = {};
    }
}

double ManualActionDetector::uptime() const
{
    return double(m_parts.clock->elapsed().count()) / 1000.0;
}

void ManualActionDetector::start()
{
    stop();
    std::vector<RequiredPermission> missing = m_parts.permissions->missingPermissions();
    if (!missing.empty()) {
        m_status = DetectorStatus::permissionRequired(std::move(missing));
        return;
    }
    const std::weak_ptr<ManualActionDetector> weak = weak_from_this();
    m_parts.monitor->onSample() = [weak](const platform::PointerEvent& event) {
        const auto self = weak.lock();
        if (!self || event.button != platform::PointerButton::left)
            return;
        PointerSample sample;
        switch (event.kind) {
        case platform::PointerEventKind::down: sample.phase = PointerSample::Phase::down; break;
        case platform::PointerEventKind::up: sample.phase = PointerSample::Phase::up; break;
        case platform::PointerEventKind::dragged: sample.phase = PointerSample::Phase::dragged; break;
        }
        sample.location = QPointF(event.position);
        sample.modifiers = event.modifiers;
        sample.timestamp = self->uptime();
        self->handleSample(sample);
    };
    m_parts.monitor->onTapRecovered() = [weak] {
        if (const auto self = weak.lock())
            self->handleTapRecovered();
    };
    // The window-button monitor's events count only while this generation lasts.
    if (const auto& windowControl = m_parts.detection->windowControlMonitor()) {
        const qint64 generation = m_generation;
        windowControl->setOnEvent([weak, generation](const CoachingEvent& event) {
            const auto self = weak.lock();
            if (self && self->m_generation == generation)
                self->emitEvent(event);
        });
    }
    m_status = m_parts.monitor->start() ? DetectorStatus::monitoring() : DetectorStatus::failed(monitorFailure);
}

void ManualActionDetector::stop()
{
    m_parts.monitor->stop();
    if (const auto& windowControl = m_parts.detection->windowControlMonitor()) {
        // The gesture lives on the detection queue: it is dropped there.
        m_parts.execution.runOnQueueAfter(std::chrono::milliseconds(0),
                                          [monitor = std::weak_ptr(windowControl)] {
                                              if (const auto alive = monitor.lock())
                                                  alive->reset();
                                          });
    }
    ++m_generation;
    m_status = DetectorStatus::stopped();
}

void ManualActionDetector::handleSample(const PointerSample& sample)
{
    QSet<quint64> clickThrough;
    if ((sample.phase == PointerSample::Phase::down || sample.phase == PointerSample::Phase::up)
        && m_parts.clickThroughWindows)
        clickThrough = m_parts.clickThroughWindows();
    const qint64 generation = m_generation;
    const std::weak_ptr<ManualActionDetector> weak = weak_from_this();
    const std::shared_ptr<DetectionPipeline> detection = m_parts.detection;
    const Execution execution = m_parts.execution;
    execution.runOnQueueAfter(std::chrono::milliseconds(0), [weak, generation, detection, execution, sample,
                                                             clickThrough] {
        const DetectionObservation observation = detection->observe(sample, clickThrough);
        execution.runOnMainThread([weak, generation, sample, observation] {
            const auto self = weak.lock();
            if (self && self->m_generation == generation)
                self->handleObservation(sample, observation);
        });
    });
}

void ManualActionDetector::handleTapRecovered()
{
    PointerSample cancelled;
    cancelled.phase = PointerSample::Phase::cancelled;
    cancelled.timestamp = uptime();
    handleSample(cancelled);
}

void ManualActionDetector::handleObservation(const PointerSample& sample, const DetectionObservation& observation)
{
    if (sample.phase != PointerSample::Phase::down || !observation.snapshot)
        return;
    const std::optional<CoachingEvent> event = menuItemEvent(*observation.snapshot, m_parts.clock->now());
    if (!event)
        return;
    const QString signature = event->applicationName + QLatin1Char('|') + event->actionTitle + QLatin1Char('|')
                              + event->shortcut;
    const double now = uptime();
    if (m_lastMenuSignature == signature && m_lastMenuEmission && now - *m_lastMenuEmission <= menuRepeatWindowSeconds)
        return;
    m_lastMenuSignature = signature;
    m_lastMenuEmission = now;
    emitEvent(*event);
}

void ManualActionDetector::emitEvent(const CoachingEvent& event)
{
    if (m_onEvent)
        m_onEvent(event);
}

std::optional<CoachingEvent> ManualActionDetector::menuItemEvent(const AccessibilitySnapshot& snapshot,
                                                                 const QDateTime& now)
{
    std::vector<const AXNodeSnapshot*> nodes{&snapshot.hit};
    for (const AXNodeSnapshot& ancestor : snapshot.ancestors)
        nodes.push_back(&ancestor);
    // Kept nodes by element: one element may be met twice (the hit seen again as a parent).
    std::map<QString, const AXNodeSnapshot*> byToken;
    for (const AXNodeSnapshot* node : nodes) {
        if (node->role != platform::axRole::menuItem || node->enabled != true || !node->title
            || node->title->isEmpty() || !node->menuShortcutEvidence)
            continue;
        byToken.try_emplace(node->token, node);
    }
    if (byToken.size() != 1)
        return std::nullopt;
    const AXNodeSnapshot& item = *byToken.begin()->second;
    const std::optional<core::CanonicalKeyboardShortcut> shortcut =
        core::KeyboardShortcutRegistry::canonicalShortcut(*item.menuShortcutEvidence);
    if (!shortcut)
        return std::nullopt;
    const QString application = snapshot.applicationName.isEmpty() ? AccessibilitySnapshot::fallbackApplicationName
                                                                    : snapshot.applicationName;
    return CoachingEvent{QUuid::createUuid(),
                         now,
                         application,
                         *item.title,
                         shortcut->displayText(),
                         item.menuShortcutEvidence,
                         shortcuts::LiveAXProvenance{},
                         false};
}

} // namespace vl::coach
