#include "platform/capture/capture_engine.h"

#include "platform/engines/engine_modules.h"

namespace vl::platform {

std::unique_ptr<ScreenGrabbing> connectSystemScreenGrabber()
{
    const auto* engine = EngineModules::get<CaptureEngine>();
    return engine ? engine->connectScreenGrabber() : nullptr;
}

} // namespace vl::platform
