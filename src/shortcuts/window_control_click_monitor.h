#pragma once

// Recognises a click on one of the title-bar buttons of another application's window (close,
// minimise, full screen or zoom) for the shortcut coach. It follows the click from press to
// release, makes sure it was a plain, short click on the button, confirms from the window's state
// before and after that the action happened, finds the shortcut the application's own menu bar
// shows for the same action, and reports a CoachingEvent.
//
// The coach's detection pipeline feeds it every pointer sample on the accessibility client's
// queue, with the element under the pointer for presses and releases. All the monitor's work runs
// on that queue: the confirmations are scheduled there (0.35 s after the release and, when the
// window has not settled yet, 0.65 s after that), each holding the monitor and the session weakly
// and doing nothing once a newer press or a cancellation replaced the session. Events reach
// `onEvent` on the main thread.
//
// Every accessibility read that fails, times out or gives the wrong type ends the attempt
// silently. A menu with two matching items that both have shortcuts gives no event rather than a
// guess.
#include "shortcuts/coaching_event.h"
#include "shortcuts/live_shortcut_observation.h"
#include "shortcuts/pointer_gesture.h"
#include "shortcuts/pointer_sample.h"
#include "shortcuts/running_application_state.h"
#include "shortcuts/standard_window_control_kind.h"
#include "shortcuts/window_control_action_detector.h"
#include "shortcuts/window_control_application_profile.h"
#include "shortcuts/window_control_state.h"

#include "foundation/accessibility_client.h"

#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vl::support {
class Scheduler;
class SerialQueue;
} // namespace vl::support

namespace vl::shortcuts {

class StandardWindowControlMonitor : public std::enable_shared_from_this<StandardWindowControlMonitor> {
public:
    using EventHandler = std::function<void(const CoachingEvent&)>;
    // From a process identifier to the running application, or none when none runs with it.
    // Called on the monitor's queue.
    using RunningApplicationLookup = std::function<std::optional<RunningApplicationState>(qint32)>;

    // Where the monitor's work runs.
    struct Execution {
        // Runs the job on the monitor's queue once the delay has passed.
        std::function<void(std::chrono::milliseconds, std::function<void()>)> runOnQueueAfter;
        // Runs the job on the main thread, later (never in place).
        std::function<void(std::function<void()>)> runOnMainThread;

        // The program's: delays timed on the main thread by `mainScheduler` (which must outlive
        // every monitor using it), jobs run on `queue`, events hop to the main thread through
        // its event loop.
        static Execution onQueue(std::shared_ptr<support::SerialQueue> queue, support::Scheduler& mainScheduler);
        // Everything on the scheduler's own thread, the main-thread hop as a zero delay: the
        // monitor's queue and the main thread are one (tests, with a ManualScheduler).
        static Execution onScheduler(support::Scheduler& scheduler);
    };

    // A click being followed, from a qualifying press.
    struct Session : PointerGestureSession {
        StandardWindowControlKind kind = StandardWindowControlKind::close;
        QString applicationName;
        WindowControlApplicationProfile applicationProfile = WindowControlApplicationProfile::other;
        qint32 processIdentifier = 0;
        platform::AccessibilityElement application;
        platform::AccessibilityElement window;
        QRectF buttonFrame;
        WindowControlState preState;
        LiveShortcutObservation shortcut;
        double downTimestamp = 0;
    };

    static constexpr double maximumClickSeconds = 1.5;
    static constexpr double maximumClickTravel = 4;
    static constexpr double buttonSlop = 2;
    static constexpr std::chrono::milliseconds firstConfirmationDelay{350};
    static constexpr std::chrono::milliseconds secondConfirmationDelay{650};
    static constexpr int maximumMenuElements = 600;
    static constexpr int maximumWindowSearch = 12;
    // A frame change smaller than this in both width and height is not a change of size.
    static constexpr double frameChangeThreshold = 20;

    // `ownBundleIdentifier`: the program's own; clicks in an application with that identifier
    // are its own windows and never coached.
    static std::shared_ptr<StandardWindowControlMonitor> create(foundation::AccessibilityClient accessibility,
                                                                RunningApplicationLookup runningApplication,
                                                                Execution execution,
                                                                std::optional<QString> ownBundleIdentifier);

    // Set on the main thread before samples arrive.
    void setOnEvent(EventHandler handler) { m_onEvent = std::move(handler); }

    // On the monitor's queue only.
    void handleSample(const PointerSample& sample, const std::optional<platform::AccessibilityElement>& element);
    // Drops the click being followed, silencing any confirmation still pending for it.
    void reset() { m_gesture.reset(); }
    bool isFollowingClick() const { return m_gesture.session() != nullptr; }

    // The action a menu-item title stands for: "close window" or "close" for close; "minimize"
    // or "miniaturize" for minimise; "exit full screen" while the window is in full screen,
    // "enter full screen" otherwise. Case, accents and surrounding white space do not matter.
    static bool titleMatches(StandardWindowControlKind kind, const QString& title, const WindowControlState& state);

private:
    StandardWindowControlMonitor(foundation::AccessibilityClient accessibility,
                                 RunningApplicationLookup runningApplication, Execution execution,
                                 std::optional<QString> ownBundleIdentifier);

    void begin(const PointerSample& sample, const std::optional<platform::AccessibilityElement>& element);
    void finish(const PointerSample& sample);
    void confirm(const std::weak_ptr<Session>& weakSession, bool isSecond);
    std::optional<CoachingEvent> evaluate(const Session& session) const;
    void deliver(const CoachingEvent& event);

    std::optional<StandardWindowControlKind> classify(const platform::AccessibilityElement& element) const;
    std::optional<platform::AccessibilityElement> windowOf(const platform::AccessibilityElement& element) const;
    WindowControlState readState(const platform::AccessibilityElement& window,
                                 const platform::AccessibilityElement& application) const;
    std::optional<LiveShortcutObservation> menuShortcut(StandardWindowControlKind kind,
                                                        const platform::AccessibilityElement& application,
                                                        const WindowControlState& state, bool enabledOnly) const;
    std::optional<QString> stringAttribute(const QString& attribute,
                                           const platform::AccessibilityElement& element) const;
    std::optional<bool> booleanAttribute(const QString& attribute,
                                         const platform::AccessibilityElement& element) const;

    foundation::AccessibilityClient m_accessibility;
    RunningApplicationLookup m_runningApplication;
    Execution m_execution;
    std::optional<QString> m_ownBundleIdentifier;
    WindowControlActionDetector m_detector;
    PointerGesture<Session> m_gesture;
    EventHandler m_onEvent;
};

} // namespace vl::shortcuts
