#include "recording/control/recording_control.h"

#include "platform/capture/host_clock.h"
#include "recording/control/engine_control_recorder.h"
#include "recording/control/recording_controls.h"
#include "recording/control/views/recording_overlay_windows.h"
#include "recording/engine/recorder/recorder.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

namespace vl::recording {

RecordingControl::RecordingControl(RecordingControlEnvironment env, QObject* parent)
    : QObject(parent)
{
    RecordingOverlayWindows::Options options;
    options.stillOf = env.stillOf;
    options.warn = env.warn;
    options.showsWindows = env.showsWindows;
    m_overlays = std::make_shared<RecordingOverlayWindows>(std::move(options));

    RecorderDependencies recorder;
    recorder.system = env.capture;
    recorder.writers = env.writers;
    recorder.scheduler = env.scheduler;
    recorder.hostClock = std::make_shared<platform::SystemHostClock>();
    recorder.now = [] { return QDateTime::currentDateTimeUtc(); };
    recorder.ownProcessID = qint32(QCoreApplication::applicationPid());
    recorder.microphoneGranted = env.microphoneAvailable;

    RecordingControllerDependencies deps;
    deps.recorder = std::make_shared<EngineControlRecorder>(std::make_unique<Recorder>(std::move(recorder)));
    deps.presenter = m_overlays;
    deps.scheduler = env.scheduler;
    deps.pickerMemory = std::make_shared<RecordingPickerMemory>(*env.defaults);
    deps.preferences = env.preferences;
    deps.saveSwitches = env.saveSwitches;
    deps.screens = [] { return RecordingScreenLayout::current(); };
    deps.pointerLocation = [] {
        const RecordingScreenLayout layout = RecordingScreenLayout::current();
        return layout.pointFromTopLeft(QPointF(QCursor::pos()));
    };
    deps.microphoneAvailable = env.microphoneAvailable;
    deps.ownProcessID = qint32(QCoreApplication::applicationPid());
    deps.openReview = env.openReview;
    deps.storeCapture = env.storeCapture;
    if (env.capture) {
        // The picker offers the capture system's windows.
        class CapturePickerSystem final : public RecordingPickerSystem {
        public:
            explicit CapturePickerSystem(std::shared_ptr<platform::RecordingCaptureSystem> capture)
                : m_capture(std::move(capture))
            {
            }
            QCoro::Task<platform::RecordingContent> content() override
            {
                co_return co_await m_capture->content();
            }
            QSet<quint32> transparentWindows() override { return {}; }

        private:
            std::shared_ptr<platform::RecordingCaptureSystem> m_capture;
        };
        deps.system = std::make_shared<CapturePickerSystem>(env.capture);
    }
    m_controller = std::make_unique<RecordingController>(std::move(deps));

    RecordingControls::Environment controls;
    controls.defaults = env.defaults;
    controls.scheduler = env.scheduler;
    controls.screens = [] { return RecordingScreenLayout::current(); };
    controls.visibleFrame = [](const RecordingScreen& screen) {
        // Qt's work area of the screen with that frame, in the y-up space.
        const RecordingScreenLayout layout = RecordingScreenLayout::current();
        for (QScreen* qt : QGuiApplication::screens())
            if (layout.fromTopLeft(QRectF(qt->geometry())) == screen.frame)
                return layout.fromTopLeft(QRectF(qt->availableGeometry()));
        return screen.frame;
    };
    controls.ordersPanelIn = env.showsWindows;
    m_controls = std::make_unique<RecordingControls>(*m_controller, std::move(controls));
}

RecordingControl::~RecordingControl() = default;

} // namespace vl::recording
