#pragma once

// The capture system a session gets: an X11 session the X11 and PulseAudio backend (inert when no
// X server answers); Wayland, XWayland included, the inert one (an X client there sees only other
// X clients, so recording needs an X11 session); no desktop the simulated one.
#include "platform/capture/linux/x11_recording_capture_system.h"
#include "platform/desktop_session.h"

#include <memory>

namespace vl::platform {

std::unique_ptr<RecordingCaptureSystem> makeRecordingCaptureSystem(DesktopSession session,
                                                                   X11RecordingCaptureSystem::Settings settings);

} // namespace vl::platform
