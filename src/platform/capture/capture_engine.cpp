#include "platform/capture/capture_engine.h"

#include "platform/capture/inert_recording_capture_system.h"
#include "platform/capture/simulated_capture_system.h"
#include "platform/engines/engine_modules.h"

#include <QFileInfo>

namespace vl::platform {

std::unique_ptr<ScreenGrabbing> connectSystemScreenGrabber()
{
    const auto* engine = EngineModules::get<CaptureEngine>();
    return engine ? engine->connectScreenGrabber() : nullptr;
}

std::shared_ptr<RecordingCaptureSystem> makeSystemRecordingCapture(DesktopSession session,
                                                                   const SystemRecordingCaptureSettings& settings)
{
    switch (session) {
    case DesktopSession::x11:
        if (const auto* engine = EngineModules::get<CaptureEngine>())
            if (auto system = engine->connectRecordingCapture(settings))
                return system;
        return std::make_shared<InertRecordingCaptureSystem>();
    case DesktopSession::wayland:
        return std::make_shared<InertRecordingCaptureSystem>();
    case DesktopSession::none:
        return std::make_shared<SimulatedCaptureSystem>();
    }
    return std::make_shared<InertRecordingCaptureSystem>();
}

void addSystemCaptureClick(RecordingCaptureSystem& system, QPoint globalPoint)
{
    // Only an open module can have made a capture system that draws clicks.
    if (!EngineModules::isOpen(CaptureEngine::moduleName))
        return;
    if (const auto* engine = EngineModules::get<CaptureEngine>())
        engine->addClick(system, globalPoint);
}

bool captureEngineIsPresent()
{
    if (EngineModules::isOpen(CaptureEngine::moduleName))
        return true;
    const QFileInfo module(EngineModules::pathOf(CaptureEngine::moduleName));
    return module.isFile() && module.isReadable();
}

} // namespace vl::platform
