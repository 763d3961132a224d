#include "capabilities/coach/detection/manual_action_detector.h"

#include "platform/accessibility/accessibility_names.h"
#include "support/clock.h"
#include "support/log.h"

#include <QRectF>

#include <map>

namespace vl::coach {

using foundation::AccessibilitySnapshot;
using foundation::AXNodeSnapshot;
using shortcuts::CoachingEvent;
using shortcuts::PointerSample;

namespace {

const support::Log& coachLog()
{
    static const support::Log log(QStringLiteral("shortcut-coach"));
    return log;
}

} // namespace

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

double ManualActionDetector::eventTime(std::optional<std::chrono::milliseconds> timestamp) const
{
    const double now = uptime();
    const support::Clock* desktop = m_parts.monitor->eventClock();
    if (!timestamp || !desktop)
        return now;
    const auto age = std::max(desktop->elapsed() - *timestamp, std::chrono::milliseconds(0));
    return now - double(age.count()) / 1000.0;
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
        sample.timestamp = self->eventTime(event.timestamp);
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
        const Execution execution = m_parts.execution;
        execution.runOnQueueAfter(std::chrono::milliseconds(0), [execution, monitor = std::weak_ptr(windowControl)] {
            auto alive = monitor.lock();
            if (!alive)
                return;
            alive->reset();
            // The monitor holds the detection queue: its last owner must not let go on the queue.
            execution.runOnMainThread([keep = std::move(alive)] {});
        });
    }
    if (const auto& trash = m_parts.detection->finderTrashMonitor()) {
        const Execution execution = m_parts.execution;
        execution.runOnQueueAfter(std::chrono::milliseconds(0), [execution, monitor = std::weak_ptr(trash)] {
            auto alive = monitor.lock();
            if (!alive)
                return;
            alive->reset();
            execution.runOnMainThread([keep = std::move(alive)] {});
        });
    }
    m_chrome.reset();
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
    const std::weak_ptr<DetectionPipeline> pipeline = m_parts.detection;
    const Execution execution = m_parts.execution;
    const bool releaseSnapshot = sample.phase == PointerSample::Phase::up && m_chrome.correlator.hasCandidate();
    execution.runOnQueueAfter(std::chrono::milliseconds(0), [weak, generation, pipeline, execution, sample,
                                                             clickThrough, releaseSnapshot] {
        auto detection = pipeline.lock();
        if (!detection)
            return;
        const DetectionObservation observation = detection->observe(sample, clickThrough, releaseSnapshot);
        // The pipeline holds the detection queue: it is let go of on the main thread, never on
        // the queue itself.
        execution.runOnMainThread([weak, generation, sample, observation, keep = std::move(detection)] {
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
    switch (sample.phase) {
    case PointerSample::Phase::dragged:
        m_chrome.dragged(sample);
        return;
    case PointerSample::Phase::cancelled:
        m_chrome.reset();
        return;
    case PointerSample::Phase::up:
        m_chrome.up(sample, observation.snapshot);
        // A release that makes no click of a candidate says why, and how long the button was held.
        if (m_chrome.needsPostObservation)
            coachLog().debug(QStringLiteral("release read click=yes"));
        else if (m_chrome.correlator.lastReleaseFault == QLatin1String("no-candidate"))
            coachLog().debug(QStringLiteral("release read click=no why=no-candidate"));
        else
            coachLog().debug(QStringLiteral("release read click=no why=%1 held=%2ms")
                                 .arg(m_chrome.correlator.lastReleaseFault)
                                 .arg(qRound64((sample.timestamp - m_chrome.correlator.downTimestamp) * 1000)));
        if (m_chrome.needsPostObservation)
            schedulePostObservation(m_generation, 0);
        return;
    case PointerSample::Phase::down:
        break;
    }
    if (observation.followsMenu)
        scheduleMenuReading(m_generation, ++m_followedMenu, uptime(), 0);
    const ChromeClickOutcome chrome =
        m_chrome.down(sample, observation.snapshot, observation.runtime.value_or(ChromeRuntimeState::unavailable()));
    // A press in a browser that makes no candidate says what it found there, so that a click the
    // coach leaves out names why: the pressed element's role and state (never its name, which can
    // be a page's title), whether its frame holds the press, and whether the tab strip was read.
    QString found;
    if (observation.runtime && !m_chrome.correlator.hasCandidate() && observation.snapshot) {
        const foundation::AXNodeSnapshot& hit = observation.snapshot->hit;
        const auto& frame = hit.frame;
        const bool holds = frame && QRectF(frame->x, frame->y, frame->width, frame->height).contains(sample.location);
        found = QStringLiteral(" hit=%1 enabled=%2 frame=%3 strip=%4")
                    .arg(hit.role.value_or(QStringLiteral("none")),
                         hit.enabled ? (*hit.enabled ? QStringLiteral("yes") : QStringLiteral("no")) : QStringLiteral("unknown"),
                         frame ? (holds ? QStringLiteral("holds") : QStringLiteral("elsewhere")) : QStringLiteral("none"),
                         observation.runtime->tabs ? QStringLiteral("read") : QStringLiteral("unread"));
    }
    coachLog().debug(QStringLiteral("press read browser=%1 candidate=%2%3")
                         .arg(observation.runtime ? QStringLiteral("yes") : QStringLiteral("no"),
                              m_chrome.correlator.hasCandidate() ? QStringLiteral("yes") : QStringLiteral("no"), found));
    if (!observation.snapshot)
        return;
    const auto& snapshot = *observation.snapshot;
    const bool browserMenuCommand = snapshot.bundleIdentifier
                                    && ChromeActionAdapter::bundleIdentifiers().contains(*snapshot.bundleIdentifier)
                                    && ChromeRuntimeState::isSettingsMenuItem(snapshot.hit);
    if (m_chrome.correlator.hasCandidate() || browserMenuCommand) {
        if (chrome.kind == ChromeClickOutcome::Kind::event && chrome.event)
            emitEvent(*chrome.event);
        return;
    }
    const std::optional<CoachingEvent> event = menuItemEvent(snapshot, m_parts.clock->now());
    if (!event)
        return;
    const QString signature = event->applicationName + QLatin1Char('|') + event->actionTitle + QLatin1Char('|')
                              + event->shortcut;
    // Two presses of one item within the window are one choice: timed by the presses, since the
    // menu is read after them, later or sooner as the machine is loaded.
    const double now = sample.timestamp;
    if (m_lastMenuSignature == signature && m_lastMenuEmission && now - *m_lastMenuEmission <= menuRepeatWindowSeconds)
        return;
    m_lastMenuSignature = signature;
    m_lastMenuEmission = now;
    emitEvent(*event);
}

void ManualActionDetector::scheduleMenuReading(qint64 generation, qint64 menu, double since, int delayMs)
{
    const std::weak_ptr<ManualActionDetector> weak = weak_from_this();
    const std::weak_ptr<DetectionPipeline> pipeline = m_parts.detection;
    const Execution execution = m_parts.execution;
    const support::Clock* clock = m_parts.clock;
    execution.runOnQueueAfter(std::chrono::milliseconds(delayMs), [weak, generation, menu, since, pipeline, execution,
                                                                   clock] {
        auto detection = pipeline.lock();
        if (!detection)
            return;
        const double now = double(clock->elapsed().count()) / 1000.0;
        const DetectionPipeline::MenuReading reading = detection->readOpenMenu(now);
        execution.runOnMainThread([=, keep = std::move(detection)] {
            const auto self = weak.lock();
            if (!self || self->m_generation != generation || self->m_followedMenu != menu)
                return;
            const double elapsed = self->uptime() - since;
            switch (reading) {
            case DetectionPipeline::MenuReading::notShowing:
                if (elapsed < menuAwaitedSeconds)
                    self->scheduleMenuReading(generation, menu, since, menuAwaitedEveryMs);
                return;
            case DetectionPipeline::MenuReading::filling:
                if (elapsed < menuFollowedSeconds)
                    self->scheduleMenuReading(generation, menu, since, menuAwaitedEveryMs);
                return;
            case DetectionPipeline::MenuReading::showing:
                if (elapsed < menuFollowedSeconds)
                    self->scheduleMenuReading(generation, menu, since, menuFollowedEveryMs);
                return;
            case DetectionPipeline::MenuReading::none:
            case DetectionPipeline::MenuReading::closed:
                return;
            }
        });
    });
}

void ManualActionDetector::schedulePostObservation(qint64 generation, int attempt)
{
    if (attempt >= int(postObservationDelaysMs.size()) || !m_chrome.correlator.candidate) {
        if (m_chrome.correlator.candidate)
            coachLog().debug(QStringLiteral("browser click unconfirmed attempts=%1").arg(attempt));
        m_chrome.reset();
        return;
    }
    const ManualActionCandidate& candidate = *m_chrome.correlator.candidate;
    const qint32 pid = candidate.preSnapshot.pid;
    const std::optional<QString> bundleIdentifier = candidate.preSnapshot.bundleIdentifier;
    const ChromeRuntimeRequirement requirement = candidate.kind.kind == ManualActionKind::Case::chromeSettings
                                                     ? ChromeRuntimeRequirement::settings
                                                     : ChromeRuntimeRequirement::tabs;
    const std::weak_ptr<ManualActionDetector> weak = weak_from_this();
    const std::weak_ptr<DetectionPipeline> pipeline = m_parts.detection;
    const Execution execution = m_parts.execution;
    execution.runOnQueueAfter(std::chrono::milliseconds(postObservationDelaysMs[size_t(attempt)]),
                              [weak, generation, attempt, pid, bundleIdentifier, requirement, pipeline, execution] {
                                  auto detection = pipeline.lock();
                                  if (!detection)
                                      return;
                                  const ChromeRuntimeState state = detection->readPostObservation(pid, requirement);
                                  execution.runOnMainThread([=, keep = std::move(detection)] {
                                      if (const auto self = weak.lock())
                                          self->finishPostObservation(generation, attempt, pid, bundleIdentifier, state);
                                  });
                              });
}

void ManualActionDetector::finishPostObservation(qint64 generation, int attempt, qint32 pid,
                                                 const std::optional<QString>& bundleIdentifier,
                                                 const ChromeRuntimeState& state)
{
    if (generation != m_generation)
        return;
    if (const auto& candidate = m_chrome.correlator.candidate) {
        // What each look saw, and when after the press: a click left unconfirmed is told apart
        // from a browser that had not yet shown its result.
        const auto& before = candidate->preRuntime.tabs;
        const auto& after = state.tabs;
        const QString strip = !after ? QStringLiteral("none")
                              : before && before->containerToken == after->containerToken ? QStringLiteral("same")
                                                                                         : QStringLiteral("other");
        const auto selectedAt = [](const std::optional<ChromeTabState>& tabs) {
            const auto* selected = tabs ? tabs->selectedTab() : nullptr;
            return selected ? qsizetype(selected - tabs->tabs.data()) + 1 : qsizetype(0);
        };
        coachLog().debug(QStringLiteral("browser click look action=%1 attempt=%2 after=%3ms tabs=%4/%5 strip=%6 "
                                        "selected=%7/%8 previous=%9")
                             .arg(ChromeActionAdapter::actionTitle(candidate->kind))
                             .arg(attempt)
                             .arg(qRound64((uptime() - m_chrome.correlator.downTimestamp) * 1000))
                             .arg(before ? qsizetype(before->tabs.size()) : -1)
                             .arg(after ? qsizetype(after->tabs.size()) : -1)
                             .arg(strip)
                             .arg(selectedAt(before))
                             .arg(selectedAt(after))
                             .arg(before && before->previousTabs ? qsizetype(before->previousTabs->size()) : -1));
    }
    const ChromeClickOutcome outcome = m_chrome.postObservation(ApplicationProcessIdentity{pid, bundleIdentifier},
                                                                state, uptime(), m_parts.clock->now());
    if (outcome.kind == ChromeClickOutcome::Kind::event && outcome.event)
        emitEvent(*outcome.event);
    else if (m_chrome.needsPostObservation)
        schedulePostObservation(generation, attempt + 1);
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
    // Kept nodes by element: one element may be met twice (the hit seen again as a parent). Every
    // node of a snapshot carries the four attributes as read, so only evidence that forms a
    // shortcut counts: a menu title with nothing but a mnemonic does not compete with its item.
    std::map<QString, const AXNodeSnapshot*> byToken;
    for (const AXNodeSnapshot* node : nodes) {
        if (node->role != platform::axRole::menuItem || node->enabled != true || !node->title
            || node->title->isEmpty() || !node->menuShortcutEvidence
            || !core::KeyboardShortcutRegistry::canonicalShortcut(*node->menuShortcutEvidence))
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
