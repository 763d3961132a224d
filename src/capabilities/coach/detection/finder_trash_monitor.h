#pragma once

// Follows a drag of one of the file manager's items onto the Trash: a plain press on a single
// selected item that could go to the Trash opens a session; the release notes whether it was over
// the Trash, whether the pointer travelled and whether a modifier was involved; 0.45 s later the
// session ends with whether the item has left its folder. A finished drag is no coaching event:
// what the monitor learnt goes to its drag rule, which makes none, and to an optional observer.
//
// Runs on the detection queue: samples arrive there, the end of a session is scheduled there, and
// the session is only read and written there. Failed reads never raise: no session at the press,
// not over the Trash at the release, an unknown presence after it.
#include "shortcuts/coaching_event.h"
#include "shortcuts/pointer_gesture.h"
#include "shortcuts/pointer_sample.h"
#include "shortcuts/window_control_click_monitor.h"

#include "foundation/accessibility_client.h"
#include "platform/files/file_facts.h"
#include "platform/files/file_manager_items.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vl::coach {

enum class FinderTrashItemEligibility {
    supportedRegularItem,
    multipleSelection,
    volume,
    alias,
    lockedOrImmutable,
    externalOrNetwork,
    readOnly,
    unknown,
};

QString finderTrashItemEligibilityName(FinderTrashItemEligibility eligibility);
std::optional<FinderTrashItemEligibility> finderTrashItemEligibilityFromName(const QString& name);
// The decision over an item's file facts; `isFileLocation` is false for an item that names no
// local file.
FinderTrashItemEligibility finderTrashItemEligibility(const platform::FileFacts& facts, bool isFileLocation = true);

enum class FinderTrashSourcePresence { present, gone, unknown };

// What the monitor knows of a drag when its session ends.
struct FinderTrashDragOutcome {
    FinderTrashItemEligibility eligibility = FinderTrashItemEligibility::supportedRegularItem;
    bool overTrash = false;
    bool travelled = false;
    bool modifiersPresent = false;
    FinderTrashSourcePresence sourcePresence = FinderTrashSourcePresence::unknown;

    friend bool operator==(const FinderTrashDragOutcome&, const FinderTrashDragOutcome&) = default;
};

// Whether a finished drag is coached. Dragging to the Trash has no rule: no drag makes an event.
struct DragDropActionDetector {
    std::optional<shortcuts::CoachingEvent> event(const FinderTrashDragOutcome&) const { return std::nullopt; }
};

class FinderTrashMonitor : public std::enable_shared_from_this<FinderTrashMonitor> {
public:
    using Execution = shortcuts::StandardWindowControlMonitor::Execution;
    using EventHandler = std::function<void(const shortcuts::CoachingEvent&)>;
    using OutcomeHandler = std::function<void(const FinderTrashDragOutcome&)>;

    struct Session : shortcuts::PointerGestureSession {
        platform::AccessibilityElement source;
        std::optional<platform::AccessibilityElement> parent;
        FinderTrashItemEligibility itemEligibility = FinderTrashItemEligibility::supportedRegularItem;
    };

    static constexpr double minimumTravel = 8;
    static constexpr std::chrono::milliseconds endDelay{450};
    static constexpr int maximumSelectionSearch = 8;
    static constexpr int maximumTrashAncestors = 7;

    static std::shared_ptr<FinderTrashMonitor> create(foundation::AccessibilityClient accessibility,
                                                      std::shared_ptr<platform::FileManagerItems> fileManager,
                                                      Execution execution);

    // Set on the main thread before samples arrive.
    void setOnEvent(EventHandler handler) { m_onEvent = std::move(handler); }
    // Told, on the detection queue, what each session learnt when it ends.
    void setOnSessionEnded(OutcomeHandler handler) { m_onSessionEnded = std::move(handler); }

    // On the detection queue only.
    void handle(const shortcuts::PointerSample& sample, const std::optional<platform::AccessibilityElement>& element);
    void reset() { m_gesture.reset(); }
    const std::shared_ptr<Session>& session() const { return m_gesture.session(); }

    // Why a press on the item would or would not be followed.
    FinderTrashItemEligibility eligibility(const platform::AccessibilityElement& item) const;
    bool isDockTrashItem(const platform::AccessibilityElement& element) const;
    FinderTrashSourcePresence sourcePresence(const Session& session) const;

private:
    FinderTrashMonitor(foundation::AccessibilityClient accessibility,
                       std::shared_ptr<platform::FileManagerItems> fileManager, Execution execution);

    void begin(const shortcuts::PointerSample& sample, const std::optional<platform::AccessibilityElement>& element);
    void finish(const shortcuts::PointerSample& sample, const std::optional<platform::AccessibilityElement>& element);
    void finishSession(const std::shared_ptr<Session>& session, FinderTrashDragOutcome outcome);
    std::optional<platform::AccessibilityElement> parentOf(const platform::AccessibilityElement& element) const;

    foundation::AccessibilityClient m_accessibility;
    std::shared_ptr<platform::FileManagerItems> m_fileManager;
    Execution m_execution;
    DragDropActionDetector m_detector;
    shortcuts::PointerGesture<Session> m_gesture;
    EventHandler m_onEvent;
    OutcomeHandler m_onSessionEnded;
};

} // namespace vl::coach
