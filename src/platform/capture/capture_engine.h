#pragma once

// The capture engine module: stills and rectangles of the screen (MIT-SHM on X11), and the
// recording capture system of an X11 session (the screen through X11, the microphone and the
// computer's sound through PulseAudio), opened the first time something grabs or records the
// screen (see EngineModules), so that a start maps none of what capture links.
#include "platform/capture/recording_capture_system.h"
#include "platform/capture/screen_grabbing.h"
#include "platform/desktop_session.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

namespace vl::platform {

// What the recording capture system of a desktop is made with.
struct SystemRecordingCaptureSettings {
    qint32 ownProcessID = 0;
    // The name the sound server shows for the recording.
    QString soundClientName = QStringLiteral("Vellumet");
    // This program's window numbers; none: its visible top-level windows.
    std::function<QList<quint64>()> ownWindowIds;
    // The recording-interface windows (the control bar, drawing, borders); none: none.
    std::function<RecordingInterfaceWindows()> interfaceWindows;
};

struct CaptureEngine {
    static constexpr const char* moduleName = "capture";
    // A grabber of the desktop's screen (DISPLAY); none when no X server answers.
    std::unique_ptr<ScreenGrabbing> (*connectScreenGrabber)();
    // The X11 and PulseAudio capture system of the desktop (DISPLAY); none when no X server
    // answers.
    std::unique_ptr<RecordingCaptureSystem> (*connectRecordingCapture)(const SystemRecordingCaptureSettings& settings);
    // A click of the pointer at a global point, for the rings of the streams that show clicks;
    // nothing for a capture system this module did not make.
    void (*addClick)(RecordingCaptureSystem& system, QPoint globalPoint);
};

// Opens the module (the first time) and connects a grabber; none without the module or a screen.
std::unique_ptr<ScreenGrabbing> connectSystemScreenGrabber();

// The capture system a session records with: on X11 the module's (opened now), inert when the
// module or the X server is missing; under Wayland, XWayland included, the inert one without
// opening anything (an X client there sees only the other X clients); without a desktop the
// simulated one.
std::shared_ptr<RecordingCaptureSystem> makeSystemRecordingCapture(DesktopSession session,
                                                                   const SystemRecordingCaptureSettings& settings);

// Hands a click to a capture system the module made (for its click rings); nothing otherwise.
void addSystemCaptureClick(RecordingCaptureSystem& system, QPoint globalPoint);

// Whether the capture module is at hand: true once it is open, else whether its file is there
// (this does not open it).
bool captureEngineIsPresent();

} // namespace vl::platform
