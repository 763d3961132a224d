#include "platform/capture/linux/recording_capture_factory.h"

#include "platform/capture/inert_recording_capture_system.h"
#include "platform/capture/simulated_capture_system.h"

namespace vl::platform {

std::unique_ptr<RecordingCaptureSystem> makeRecordingCaptureSystem(DesktopSession session,
                                                                   X11RecordingCaptureSystem::Settings settings)
{
    switch (session) {
    case DesktopSession::x11:
        if (auto system = X11RecordingCaptureSystem::connect(std::move(settings)))
            return system;
        return std::make_unique<InertRecordingCaptureSystem>();
    case DesktopSession::wayland:
        return std::make_unique<InertRecordingCaptureSystem>();
    case DesktopSession::none:
        return std::make_unique<SimulatedCaptureSystem>();
    }
    return std::make_unique<InertRecordingCaptureSystem>();
}

} // namespace vl::platform
