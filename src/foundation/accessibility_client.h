#pragma once

// The one gateway through which the program reads and changes other applications' user-interface
// elements. Three rules hold for every request it makes:
// - the element gets the client's messaging timeout before it is asked anything;
// - an application that once failed to answer in time (`cannotComplete`) is no longer asked by
//   the reading operations, until `forget` is called for it or the program restarts;
// - a client with a patient timeout reads an application that ran out of the short one a second
//   time with the patient one before it gives up on it: a loaded desktop answers late, not never
//   (each answer travels through the accessibility bus's daemon and the application, and each of
//   them waits for a processor). An application that answered only the second time counts as
//   slow, and is read with the patient timeout at once until it is forgotten; one that does not
//   answer that time either is unresponsive. Changes are never sent twice;
// - elements of the program's own process are refused unless the client may message them, and
//   are then asked on the thread that can answer: the main thread when the program answers in
//   place, any other thread when it answers over a bus from the main thread (a main-thread
//   request there would wait for itself and is refused).
//
// A client is a value: copies share one set of unresponsive applications, so a process marked
// through one copy is skipped by all. It holds no element and caches no answer; every operation
// is one or a few synchronous requests on the caller's thread, and may be called from any thread.
// Failures show only as empty results (none, an empty list, or the error of a change).
#include "core/keyboard_shortcut_registry.h"
#include "platform/accessibility/accessibility_interface.h"

#include <QPointF>
#include <QSizeF>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vl::support {
class SerialQueue;
}

namespace vl::foundation {

class AccessibilityClient {
public:
    // `queue` travels with the client for its owner's accessibility work; the client's own
    // operations never use it. `ownProcess` defaults to the current process.
    // `patientTimeout` (seconds; none when not above `messagingTimeout`) is the second look's.
    AccessibilityClient(std::shared_ptr<platform::AccessibilityInterface> accessibility, float messagingTimeout,
                        bool messagesOwnProcess, std::shared_ptr<support::SerialQueue> queue = nullptr,
                        std::optional<qint32> ownProcess = std::nullopt, float patientTimeout = 0);

    // The shortcut coach's client (also the snapshotter's): a quarter-second timeout with a
    // patient second look of `coachPatientTimeout`, the own process never messaged, queue
    // "<bundle identifier>.shortcut-coach.detection".
    static constexpr float coachPatientTimeout = 2.0f;
    static AccessibilityClient forShortcutCoach(std::shared_ptr<platform::AccessibilityInterface> accessibility,
                                                const QString& bundleIdentifier);
    // The window manager's client: the backend's default timeout, the own process messaged,
    // queue "<bundle identifier>.window-manager".
    static AccessibilityClient forWindowManager(std::shared_ptr<platform::AccessibilityInterface> accessibility,
                                                const QString& bundleIdentifier);

    platform::AccessibilityInterface& accessibility() const { return *m_accessibility; }
    const std::shared_ptr<support::SerialQueue>& queue() const { return m_queue; }
    float messagingTimeout() const { return m_messagingTimeout; }
    float patientTimeout() const { return m_patientTimeout; }
    bool messagesOwnProcess() const { return m_messagesOwnProcess; }
    qint32 ownProcess() const { return m_ownProcess; }

    // ---- reading (skips unresponsive applications) -------------------------------------------

    std::optional<platform::AccessibilityValue> attributeValue(const QString& attribute,
                                                               const platform::AccessibilityElement& element) const;
    // The attribute when it is a point / a size; none for any other value.
    std::optional<QPointF> pointValue(const QString& attribute, const platform::AccessibilityElement& element) const;
    std::optional<QSizeF> sizeValue(const QString& attribute, const platform::AccessibilityElement& element) const;
    QStringList actionNames(const platform::AccessibilityElement& element) const;
    // The element of the application at a screen point.
    std::optional<platform::AccessibilityElement> elementAtPosition(qint32 pid, QPointF point) const;
    // The items of the application's open menus with their frames; empty when none is open (or
    // the application is this program, which is not read); none when the reading did not tell
    // (the application cannot be asked now, or the reading was cut short).
    std::optional<std::vector<platform::AccessibilityInterface::ShowingMenuItem>> showingMenuItems(qint32 pid,
                                                                                                   QPointF openedAt) const;
    // The four menu-item shortcut attributes, each read on its own; all absent for an element
    // that is not a menu item or has no shortcut.
    core::AXShortcutEvidence menuItemShortcut(const platform::AccessibilityElement& element) const;

    // ---- changing (asks marked applications again) -------------------------------------------

    // `cannotComplete` without a request for an element whose process cannot be read or that
    // may not be messaged.
    platform::AccessibilityError setAttribute(const QString& attribute, const platform::AccessibilityElement& element,
                                              const platform::AccessibilityValue& value) const;
    platform::AccessibilityError performAction(const QString& action,
                                               const platform::AccessibilityElement& element) const;

    // ---- plain look-ups (no request to the application) --------------------------------------

    std::optional<qint32> processId(const platform::AccessibilityElement& element) const;
    platform::AccessibilityElement applicationElement(qint32 pid) const;

    // ---- the unresponsive set ----------------------------------------------------------------

    bool isUnresponsive(qint32 pid) const;
    // Whether the application answered only the patient second look, and is read with it.
    bool isSlow(qint32 pid) const;
    // Asks the application again from now on (with the short timeout first). The owner calls it when there is reason to think
    // the application answers again (it was activated, or a while has passed): one slow moment
    // must not silence an application for the rest of the session.
    void forget(qint32 pid) const;
    // Asks every application again (the shortcut coach does at each press and release).
    void forgetAll() const;

private:
    class UnresponsiveApplications;

    // Steps every request shares: the process of the element and whether it may be asked.
    std::optional<qint32> askableProcess(const platform::AccessibilityElement& element, bool consultUnresponsive) const;
    // Runs the request on the thread that can answer it; none when it may not run at all.
    template <class F>
    auto onAnsweringThread(qint32 pid, F&& request) const -> std::optional<decltype(request())>;
    void noteOutcome(qint32 pid, platform::AccessibilityError error) const;
    // The timeout the application is read with now: the patient one once it was slow.
    float timeoutFor(qint32 pid) const;
    // A reading request through `element` with its timeout set, and the second look when it ran
    // out of time; notes the outcome. `errorOf` tells the result's error.
    template <class F, class E>
    auto read(qint32 pid, const platform::AccessibilityElement& element, F&& request, E&& errorOf) const
        -> std::optional<decltype(request())>;

    std::shared_ptr<platform::AccessibilityInterface> m_accessibility;
    std::shared_ptr<support::SerialQueue> m_queue;
    float m_messagingTimeout = 0;
    float m_patientTimeout = 0;
    bool m_messagesOwnProcess = false;
    qint32 m_ownProcess = 0;
    std::shared_ptr<UnresponsiveApplications> m_unresponsive;
};

} // namespace vl::foundation
