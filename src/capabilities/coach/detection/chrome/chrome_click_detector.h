#pragma once

// Turns one pointer gesture in a Chromium-family browser into at most one coaching event: the
// press may make a candidate action, movement while the button is held and the release decide
// whether it was a clean click on the pressed control (at most 4 points of travel, at most 1.5 s,
// no modifier, released within 2 points of the control, in the same application), and the
// browser state read after the click confirms it. The same event confirmed again within a second
// is dropped.
//
// A plain value, changed only on the main thread by the coach's detector.
#include "capabilities/coach/detection/chrome/chrome_action_adapter.h"

#include "shortcuts/pointer_sample.h"

#include <limits>

namespace vl::coach {

struct ApplicationProcessIdentity {
    qint32 pid = 0;
    std::optional<QString> bundleIdentifier;
    friend bool operator==(const ApplicationProcessIdentity&, const ApplicationProcessIdentity&) = default;
};

enum class ChromeClickSuppression { unrecognizedAction, invalidGesture, missingPostObservation, postconditionFailed, cancelled };

struct ChromeClickOutcome {
    enum class Kind { suppressed, event, pending };
    Kind kind = Kind::pending;
    ChromeClickSuppression suppression = ChromeClickSuppression::cancelled;
    std::optional<shortcuts::CoachingEvent> event;

    static ChromeClickOutcome pending() { return {}; }
    static ChromeClickOutcome suppressed(ChromeClickSuppression why) { return {Kind::suppressed, why, std::nullopt}; }
    static ChromeClickOutcome emitted(shortcuts::CoachingEvent event)
    {
        return {Kind::event, ChromeClickSuppression::cancelled, std::move(event)};
    }
    friend bool operator==(const ChromeClickOutcome&, const ChromeClickOutcome&) = default;
};

struct ActionCorrelator {
    double maximumDuration = 1.5;
    double deduplicationWindow = 1.0;
    static constexpr double maximumTravel = 4.0;
    static constexpr double frameSlop = 2.0;

    std::optional<ManualActionCandidate> candidate;
    double downTimestamp = 0;
    double dragDistance = 0;
    std::optional<QString> lastSignature;
    double lastEmissionTimestamp = -std::numeric_limits<double>::infinity();

    // Why the last release made no clean click ("held", "outside", ...); empty when it made one.
    QString lastReleaseFault;

    bool hasCandidate() const { return candidate.has_value(); }
    // Whether the release completes a clean click on the candidate; drops it when not.
    bool pointerUp(const shortcuts::PointerSample& sample,
                   const std::optional<foundation::AccessibilitySnapshot>& releaseSnapshot);
    // Why the release completes no clean click on the candidate; empty when it does.
    QString releaseFault(const shortcuts::PointerSample& sample,
                         const std::optional<foundation::AccessibilitySnapshot>& releaseSnapshot) const;
    // The event the state after the click confirms, unless it repeats the last one.
    std::optional<shortcuts::CoachingEvent> confirm(const std::optional<QString>& bundleIdentifier,
                                                    const ChromeRuntimeState& state, double timestamp,
                                                    const QDateTime& now);
};

struct ChromeClickDetector {
    ActionCorrelator correlator;
    bool ignoringGesture = false;
    bool needsPostObservation = false;

    ChromeClickOutcome down(const shortcuts::PointerSample& sample,
                            const std::optional<foundation::AccessibilitySnapshot>& snapshot,
                            const ChromeRuntimeState& runtime);
    ChromeClickOutcome dragged(const shortcuts::PointerSample& sample);
    ChromeClickOutcome up(const shortcuts::PointerSample& sample,
                          const std::optional<foundation::AccessibilitySnapshot>& releaseSnapshot);
    ChromeClickOutcome postObservation(const std::optional<ApplicationProcessIdentity>& process,
                                       const ChromeRuntimeState& state, double timestamp, const QDateTime& now);
    ChromeClickOutcome cancelled();
    // The effect of `cancelled` without its outcome; the repeat memory stays.
    void reset();
};

} // namespace vl::coach
