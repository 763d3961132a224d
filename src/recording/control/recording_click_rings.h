#pragma once

// Rings where the user clicks, in the frames of a take that highlights clicks. The capture draws a
// ring at each point it is handed; this listens to the desktop's pointer presses from the
// countdown (so that listening is up when the first frame is grabbed) to the end of the take and
// hands the capture every press of a button. Releases, drags and the wheel draw nothing.
// Main thread only.
#include "platform/input/pointer_event_monitoring.h"

#include <QPoint>

#include <functional>
#include <memory>

namespace vl::recording {

class RecordingClickRings {
public:
    using MakeMonitor = std::function<std::unique_ptr<platform::PointerEventMonitoring>()>;
    // A press at a global point (desktop pixels, top-left origin, as the pointer monitor gives it).
    using ShowClick = std::function<void(QPoint)>;

    // Without a monitor or a place to show clicks nothing is listened to.
    RecordingClickRings(MakeMonitor makeMonitor, ShowClick showClick);
    ~RecordingClickRings();
    RecordingClickRings(const RecordingClickRings&) = delete;
    RecordingClickRings& operator=(const RecordingClickRings&) = delete;

    // Listens while a take is under way that highlights clicks; stops otherwise.
    void follow(bool takeUnderWay, bool highlightsClicks);
    bool isListening() const { return m_monitor != nullptr; }

private:
    void stop();

    MakeMonitor m_makeMonitor;
    ShowClick m_showClick;
    std::unique_ptr<platform::PointerEventMonitoring> m_monitor;
    // Set once a monitor would not start for this take: it is not asked again until the take ends.
    bool m_refused = false;
};

} // namespace vl::recording
