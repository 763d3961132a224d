#pragma once

// The capture engine module: stills and rectangles of the screen (MIT-SHM on X11), and later the
// computer's sound, opened the first time something grabs the screen (see EngineModules), so that
// a start maps none of what capture links.
#include "platform/capture/screen_grabbing.h"

#include <memory>

namespace vl::platform {

struct CaptureEngine {
    static constexpr const char* moduleName = "capture";
    // A grabber of the desktop's screen (DISPLAY); none when no X server answers.
    std::unique_ptr<ScreenGrabbing> (*connectScreenGrabber)();
};

// Opens the module (the first time) and connects a grabber; none without the module or a screen.
std::unique_ptr<ScreenGrabbing> connectSystemScreenGrabber();

} // namespace vl::platform
