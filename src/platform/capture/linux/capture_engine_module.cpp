// The capture module's entry (see EngineModules).
#include "platform/capture/capture_engine.h"
#include "platform/capture/linux/x11_screen_grabber.h"

extern "C" __attribute__((visibility("default"))) const void* vl_engine_capture()
{
    static const vl::platform::CaptureEngine engine{[]() -> std::unique_ptr<vl::platform::ScreenGrabbing> {
        return vl::platform::X11ScreenGrabber::connect();
    }};
    return &engine;
}
