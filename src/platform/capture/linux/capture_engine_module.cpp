// The capture module's entry (see EngineModules).
#include "platform/capture/capture_engine.h"
#include "platform/capture/linux/x11_recording_capture_system.h"
#include "platform/capture/linux/x11_screen_grabber.h"

namespace {

std::unique_ptr<vl::platform::RecordingCaptureSystem>
connectX11RecordingCapture(const vl::platform::SystemRecordingCaptureSettings& settings)
{
    vl::platform::X11RecordingCaptureSystem::Settings x11;
    x11.ownProcessID = settings.ownProcessID;
    x11.soundClientName = settings.soundClientName;
    x11.ownWindowIds = settings.ownWindowIds;
    x11.interfaceWindows = settings.interfaceWindows;
    return vl::platform::X11RecordingCaptureSystem::connect(std::move(x11));
}

void addX11CaptureClick(vl::platform::RecordingCaptureSystem& system, QPoint globalPoint)
{
    if (auto* x11 = dynamic_cast<vl::platform::X11RecordingCaptureSystem*>(&system))
        x11->addClick(globalPoint);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const void* vl_engine_capture()
{
    static const vl::platform::CaptureEngine engine{
        []() -> std::unique_ptr<vl::platform::ScreenGrabbing> { return vl::platform::X11ScreenGrabber::connect(); },
        &connectX11RecordingCapture,
        &addX11CaptureClick,
    };
    return &engine;
}
