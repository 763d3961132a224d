#include "recording/control/engine_control_recorder.h"

#include "recording/engine/recorder/recorder.h"

namespace vl::recording {

EngineControlRecorder::EngineControlRecorder(std::unique_ptr<Recorder> recorder, QObject* parent)
    : QObject(parent)
    , m_recorder(std::move(recorder))
{
    connect(m_recorder.get(), &Recorder::endingEarlyChanged, this, [this] {
        if (onEndingEarlyChanged)
            onEndingEarlyChanged();
    });
    m_recorder->onEndedEarly = [this](std::optional<RecordingCapture> capture, RecordingFailure reason) {
        if (onEndedEarly)
            onEndedEarly(std::move(capture), reason);
    };
}

EngineControlRecorder::~EngineControlRecorder() { m_recorder->onEndedEarly = nullptr; }

RecorderState EngineControlRecorder::state() const { return m_recorder->state(); }
std::optional<RecordingFailure> EngineControlRecorder::endingEarly() const { return m_recorder->endingEarly(); }
double EngineControlRecorder::elapsed() const { return m_recorder->elapsed(); }
RecordingAudioSourceState EngineControlRecorder::microphone() const { return m_recorder->microphone(); }
RecordingAudioSourceState EngineControlRecorder::systemAudio() const { return m_recorder->systemAudio(); }
float EngineControlRecorder::microphoneLevel() const { return m_recorder->microphoneLevel(); }

QCoro::Task<void> EngineControlRecorder::start(RecordingTarget target, RecordingAudio audio, QString capturesFolder,
                                               RecordingOptions options)
{
    return m_recorder->start(target, audio, std::move(capturesFolder), options);
}

QCoro::Task<RecordingCapture> EngineControlRecorder::stop() { return m_recorder->stop(); }
QCoro::Task<void> EngineControlRecorder::restart() { return m_recorder->restart(); }
QCoro::Task<void> EngineControlRecorder::discard() { return m_recorder->discard(); }
void EngineControlRecorder::pause() { m_recorder->pause(); }
void EngineControlRecorder::resume() { m_recorder->resume(); }
void EngineControlRecorder::switchAudioSource(RecordingAudioSource source, bool on)
{
    m_recorder->switchAudioSource(source, on);
}

void EngineControlRecorder::insertOverlayWindow(quint32 window)
{
    m_recorder->insertOverlayWindow(window);
}

void EngineControlRecorder::removeOverlayWindow(quint32 window)
{
    m_recorder->removeOverlayWindow(window);
}

void EngineControlRecorder::cancelMixdowns()
{
    m_recorder->cancelMixdowns();
}

} // namespace vl::recording
