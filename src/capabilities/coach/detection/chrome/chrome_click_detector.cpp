#include "capabilities/coach/detection/chrome/chrome_click_detector.h"

#include <QLineF>

namespace vl::coach {

using shortcuts::PointerSample;

namespace {

bool hasShortcutModifier(const PointerSample& sample)
{
    const platform::InputModifiers held = sample.modifiers;
    return held.testFlag(platform::InputModifier::shift) || held.testFlag(platform::InputModifier::control)
           || held.testFlag(platform::InputModifier::option) || held.testFlag(platform::InputModifier::command);
}

} // namespace

QString ActionCorrelator::releaseFault(const PointerSample& sample,
                                      const std::optional<foundation::AccessibilitySnapshot>& releaseSnapshot) const
{
    if (!candidate)
        return QStringLiteral("no-candidate");
    if (dragDistance > maximumTravel)
        return QStringLiteral("travel");
    if (sample.timestamp - downTimestamp > maximumDuration)
        return QStringLiteral("held");
    if (hasShortcutModifier(sample))
        return QStringLiteral("modifier");
    if (const auto& frame = candidate->targetFrame) {
        const QPointF at = sample.location;
        if (at.x() < frame->x - frameSlop || at.x() > frame->x + frame->width + frameSlop
            || at.y() < frame->y - frameSlop || at.y() > frame->y + frame->height + frameSlop)
            return QStringLiteral("outside");
    }
    if (candidate->kind.kind == ManualActionKind::Case::chromeSettings && !releaseSnapshot)
        return {};
    if (releaseSnapshot && releaseSnapshot->bundleIdentifier)
        return releaseSnapshot->bundleIdentifier == candidate->preSnapshot.bundleIdentifier
                   ? QString()
                   : QStringLiteral("other-application");
    return candidate->preSnapshot.bundleIdentifier ? QStringLiteral("release-unread") : QString();
}

bool ActionCorrelator::pointerUp(const PointerSample& sample,
                                 const std::optional<foundation::AccessibilitySnapshot>& releaseSnapshot)
{
    lastReleaseFault = releaseFault(sample, releaseSnapshot);
    if (lastReleaseFault.isEmpty())
        return true;
    candidate.reset();
    dragDistance = 0;
    return false;
}

std::optional<shortcuts::CoachingEvent> ActionCorrelator::confirm(const std::optional<QString>& bundleIdentifier,
                                                                 const ChromeRuntimeState& state, double timestamp,
                                                                 const QDateTime& now)
{
    if (!candidate || bundleIdentifier != candidate->preSnapshot.bundleIdentifier)
        return std::nullopt;
    std::optional<shortcuts::CoachingEvent> event = ChromeActionAdapter::event(*candidate, state, now);
    if (!event)
        return std::nullopt;
    candidate.reset();
    dragDistance = 0;
    const QString signature = event->applicationName + QLatin1Char('|') + event->actionTitle + QLatin1Char('|')
                              + event->shortcut;
    if (lastSignature == signature && timestamp - lastEmissionTimestamp <= deduplicationWindow)
        return std::nullopt;
    lastSignature = signature;
    lastEmissionTimestamp = timestamp;
    return event;
}

ChromeClickOutcome ChromeClickDetector::down(const PointerSample& sample,
                                             const std::optional<foundation::AccessibilitySnapshot>& snapshot,
                                             const ChromeRuntimeState& runtime)
{
    ignoringGesture = false;
    needsPostObservation = false;
    std::optional<ManualActionCandidate> made =
        snapshot ? ChromeActionAdapter::candidate(*snapshot, runtime, sample.location) : std::nullopt;
    if (!made) {
        correlator.candidate.reset();
        correlator.dragDistance = 0;
        ignoringGesture = true;
        return ChromeClickOutcome::suppressed(ChromeClickSuppression::unrecognizedAction);
    }
    if (hasShortcutModifier(sample)) {
        correlator.candidate.reset();
    } else {
        correlator.candidate = std::move(made);
        correlator.downTimestamp = sample.timestamp;
    }
    correlator.dragDistance = 0;
    return correlator.candidate ? ChromeClickOutcome::pending()
                                : ChromeClickOutcome::suppressed(ChromeClickSuppression::invalidGesture);
}

ChromeClickOutcome ChromeClickDetector::dragged(const PointerSample& sample)
{
    if (!ignoringGesture && correlator.candidate)
        correlator.dragDistance =
            std::max(correlator.dragDistance, QLineF(correlator.candidate->point, sample.location).length());
    return ChromeClickOutcome::pending();
}

ChromeClickOutcome ChromeClickDetector::up(const PointerSample& sample,
                                           const std::optional<foundation::AccessibilitySnapshot>& releaseSnapshot)
{
    if (ignoringGesture) {
        ignoringGesture = false;
        correlator.lastReleaseFault = QStringLiteral("no-candidate");
        return ChromeClickOutcome::pending();
    }
    if (correlator.pointerUp(sample, releaseSnapshot)) {
        needsPostObservation = true;
        return ChromeClickOutcome::pending();
    }
    return ChromeClickOutcome::suppressed(ChromeClickSuppression::invalidGesture);
}

ChromeClickOutcome ChromeClickDetector::postObservation(const std::optional<ApplicationProcessIdentity>& process,
                                                        const ChromeRuntimeState& state, double timestamp,
                                                        const QDateTime& now)
{
    if (!process) {
        needsPostObservation = false;
        correlator.candidate.reset();
        correlator.dragDistance = 0;
        return ChromeClickOutcome::suppressed(ChromeClickSuppression::missingPostObservation);
    }
    if (!correlator.candidate) {
        needsPostObservation = false;
        return ChromeClickOutcome::suppressed(ChromeClickSuppression::postconditionFailed);
    }
    if (auto event = correlator.confirm(process->bundleIdentifier, state, timestamp, now)) {
        needsPostObservation = false;
        return ChromeClickOutcome::emitted(std::move(*event));
    }
    needsPostObservation = true;
    return ChromeClickOutcome::pending();
}

ChromeClickOutcome ChromeClickDetector::cancelled()
{
    reset();
    return ChromeClickOutcome::suppressed(ChromeClickSuppression::cancelled);
}

void ChromeClickDetector::reset()
{
    ignoringGesture = false;
    needsPostObservation = false;
    correlator.candidate.reset();
    correlator.dragDistance = 0;
}

} // namespace vl::coach
