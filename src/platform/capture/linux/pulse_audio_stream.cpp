#include "platform/capture/linux/pulse_audio_stream.h"

#include "platform/capture/linux/pulse_audio_capture.h"

#include "support/log.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace vl::platform {

namespace {
const support::Log& pulseStreamLog()
{
    static const support::Log log(QStringLiteral("screencast"));
    return log;
}
} // namespace

// What the capture thread and the main thread share; the sound server's callbacks hold it alive.
struct PulseAudioStream::Shared {
    RecordingSampleHandler handler;
    std::mutex mutex;
    bool stopping = false;
    bool reported = false;
    int sourcesLeft = 0;
    std::unique_ptr<PulseAudioCapture> capture;
};

PulseAudioStream::PulseAudioStream(RecordingAudio audio, QString clientName, RecordingSampleHandler handler)
    : m_audio(audio)
    , m_clientName(std::move(clientName))
    , m_shared(std::make_shared<Shared>())
{
    m_shared->handler = std::move(handler);
}

PulseAudioStream::~PulseAudioStream()
{
    std::unique_ptr<PulseAudioCapture> capture;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        capture = std::move(m_shared->capture);
    }
    capture.reset();
}

QCoro::Task<void> PulseAudioStream::start()
{
    const RecordingAudio audio = m_audio;
    const QString clientName = m_clientName;
    std::weak_ptr<Shared> weak = m_shared;
    // Connecting and opening wait on the sound server: off the main thread.
    const bool started = co_await QtConcurrent::run([audio, clientName, weak]() -> bool {
        auto capture = PulseAudioCapture::connect(clientName, std::chrono::seconds(3));
        if (!capture) {
            pulseStreamLog().error(QStringLiteral("screencast sound server unavailable"));
            return false;
        }
        PulseAudioCapture::Callbacks callbacks;
        callbacks.audio = [weak](PulseAudioCapture::Source source, const PulseAudioCapture::Buffer& buffer) {
            const auto shared = weak.lock();
            if (!shared || !shared->handler.audio)
                return;
            CapturedAudio captured;
            captured.buffer.format = AudioFormat{double(buffer.sampleRate), buffer.channels, AudioSampleType::float32};
            captured.buffer.bytes = QByteArray(reinterpret_cast<const char*>(buffer.samples),
                                               static_cast<qsizetype>(buffer.frames * size_t(buffer.channels) * sizeof(float)));
            captured.hostTime = buffer.hostTime;
            shared->handler.audio(captured, source == PulseAudioCapture::Source::microphone
                                                ? RecordingAudioSource::microphone
                                                : RecordingAudioSource::systemAudio);
        };
        callbacks.failed = [weak](PulseAudioCapture::Source source) {
            const auto shared = weak.lock();
            if (!shared)
                return;
            const QString word = toString(source == PulseAudioCapture::Source::microphone ? RecordingAudioSource::microphone
                                                                                           : RecordingAudioSource::systemAudio);
            pulseStreamLog().error(QStringLiteral("screencast audio source ended source=") + word);
            std::lock_guard lock(shared->mutex);
            if (--shared->sourcesLeft > 0 || shared->stopping || shared->reported)
                return;
            shared->reported = true;
            if (shared->handler.stopped)
                shared->handler.stopped(RecordingFailure::stoppedByMacOS);
        };
        const auto shared = weak.lock();
        if (!shared)
            return false;
        {
            std::lock_guard lock(shared->mutex);
            shared->sourcesLeft = (audio.microphone ? 1 : 0) + (audio.systemAudio ? 1 : 0);
        }
        if (!capture->start(audio.microphone, audio.systemAudio, std::move(callbacks))) {
            pulseStreamLog().error(QStringLiteral("screencast audio sources unavailable"));
            return false;
        }
        std::lock_guard lock(shared->mutex);
        if (shared->stopping)
            return false;
        shared->capture = std::move(capture);
        return true;
    });
    if (!started)
        throw RecordingFailureError(RecordingFailure::captureFailed);
}

QCoro::Task<void> PulseAudioStream::stop()
{
    std::unique_ptr<PulseAudioCapture> capture;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        capture = std::move(m_shared->capture);
    }
    // Closes the streams at once: no read is waited for.
    if (capture)
        capture->stop();
    co_return;
}

QCoro::Task<void> PulseAudioStream::updateConfiguration(QRectF)
{
    co_return;
}

QCoro::Task<void> PulseAudioStream::updateFilter(RecordingFilterPlan, std::shared_ptr<const RecordingContentSource>)
{
    co_return;
}

} // namespace vl::platform
