#pragma once

// The recording engine's Recorder as the recording controller drives it.
#include "recording/control/recording_control_seams.h"

#include <QObject>

#include <memory>

namespace vl::recording {

class Recorder;

class EngineControlRecorder final : public QObject, public RecordingControlRecorder {
    Q_OBJECT
public:
    explicit EngineControlRecorder(std::unique_ptr<Recorder> recorder, QObject* parent = nullptr);
    ~EngineControlRecorder() override;

    Recorder& engine() const { return *m_recorder; }

    RecorderState state() const override;
    std::optional<RecordingFailure> endingEarly() const override;
    double elapsed() const override;
    RecordingAudioSourceState microphone() const override;
    RecordingAudioSourceState systemAudio() const override;
    float microphoneLevel() const override;
    QCoro::Task<void> start(RecordingTarget target, RecordingAudio audio, QString capturesFolder,
                            RecordingOptions options) override;
    QCoro::Task<RecordingCapture> stop() override;
    QCoro::Task<void> restart() override;
    QCoro::Task<void> discard() override;
    void pause() override;
    void resume() override;
    void switchAudioSource(RecordingAudioSource source, bool on) override;
    void insertOverlayWindow(quint32 window) override;
    void removeOverlayWindow(quint32 window) override;
    void cancelMixdowns() override;

private:
    std::unique_ptr<Recorder> m_recorder;
};

} // namespace vl::recording
