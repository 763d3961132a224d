#pragma once

// The recording control of one process, assembled on first use: the engine's recorder over a
// capture system, the controller, and the picker-phase windows. ScreenGrabs makes it when the user
// first asks to record.
#include "recording/control/recording_controller.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vl::platform {
class RecordingCaptureSystem;
class UserDefaults;
} // namespace vl::platform

namespace vl::recording {

class RecordingControls;
class RecordingOverlayWindows;
class RecordingWriterFactory;

struct RecordingControlEnvironment {
    std::shared_ptr<platform::RecordingCaptureSystem> capture;
    std::shared_ptr<RecordingWriterFactory> writers;
    support::Scheduler* scheduler = nullptr;
    platform::UserDefaults* defaults = nullptr;
    std::function<RecordingPreferences()> preferences;
    std::function<void(const RecordingSwitches&)> saveSwitches;
    std::function<bool()> microphoneAvailable;
    std::function<void(const QString&)> warn;
    std::function<void(const RecordingCapture&)> openReview;
    std::function<void(const RecordingCapture&)> storeCapture;
    // Each screen's still for the picker's backdrop; none leaves the panels clear.
    std::function<QImage(const RecordingScreen&)> stillOf;
    bool showsWindows = true;
};

class RecordingControl final : public QObject {
    Q_OBJECT
public:
    explicit RecordingControl(RecordingControlEnvironment environment, QObject* parent = nullptr);
    ~RecordingControl() override;

    RecordingController& controller() const { return *m_controller; }
    RecordingOverlayWindows& overlays() const { return *m_overlays; }
    RecordingControls& controls() const { return *m_controls; }

private:
    std::shared_ptr<RecordingOverlayWindows> m_overlays;
    std::unique_ptr<RecordingController> m_controller;
    std::unique_ptr<RecordingControls> m_controls;
};

} // namespace vl::recording
