#include "platform/capture/linux/pulse_audio_stream.h"

#include "platform/capture/linux/pulse_audio_capture.h"

#include "support/log.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <ctime>

namespace vl::platform {

namespace {
const support::Log& pulseStreamLog()
{
    static const support::Log log(QStringLiteral("screencast"));
    return log;
}
} // namespace

struct PulseAudioStream::Shared {
    RecordingSampleHandler handler;
    std::mutex mutex;
    bool stopping = false;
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
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    if (m_capture)
        m_capture->stop();
}

QCoro::Task<void> PulseAudioStream::start()
{
    const RecordingAudio audio = m_audio;
    const QString clientName = m_clientName;
    const std::shared_ptr<Shared> shared = m_shared;
    // Connecting and opening wait on the sound server: off the main thread. The job and its future
    // are named, not temporaries of the co_await: g++ 12 destroys such temporaries twice, which
    // dropped one reference too many to what the callbacks share.
    auto open = [audio, clientName, shared]() -> std::shared_ptr<PulseAudioCapture> {
        std::shared_ptr<PulseAudioCapture> capture = PulseAudioCapture::connect(clientName, std::chrono::seconds(3));
        if (!capture) {
            pulseStreamLog().error(QStringLiteral("screencast sound server unavailable"));
            return nullptr;
        }
        PulseAudioCapture::Callbacks callbacks;
        callbacks.audio = [shared](PulseAudioCapture::Source source, const PulseAudioCapture::Buffer& buffer) {
            if (!shared->handler.audio)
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
        // A source that goes (its device, the server) is looked for again by the capture: its
        // loss and its return are reported; the stream itself goes on.
        callbacks.failed = [shared](PulseAudioCapture::Source source) {
            const RecordingAudioSource ended = source == PulseAudioCapture::Source::microphone
                                                   ? RecordingAudioSource::microphone
                                                   : RecordingAudioSource::systemAudio;
            pulseStreamLog().error(QStringLiteral("screencast audio source ended source=") + toString(ended));
            std::lock_guard lock(shared->mutex);
            if (shared->stopping)
                return;
            if (shared->handler.audioSourceFailed)
                shared->handler.audioSourceFailed(ended);
        };
        callbacks.returned = [shared](PulseAudioCapture::Source source) {
            const RecordingAudioSource back = source == PulseAudioCapture::Source::microphone
                                                  ? RecordingAudioSource::microphone
                                                  : RecordingAudioSource::systemAudio;
            std::lock_guard lock(shared->mutex);
            if (shared->stopping)
                return;
            if (shared->handler.audioSourceReturned)
                shared->handler.audioSourceReturned(back);
        };
        if (!capture->start(audio.microphone, audio.systemAudio, std::move(callbacks))) {
            pulseStreamLog().error(QStringLiteral("screencast audio sources unavailable"));
            return nullptr;
        }
        return capture;
    };
    QFuture<std::shared_ptr<PulseAudioCapture>> opening = QtConcurrent::run(std::move(open));
    std::shared_ptr<PulseAudioCapture> capture = co_await opening;
    // The result store keeps a copy of the capture for as long as the future lives.
    opening = {};
    bool stopping = false;
    {
        std::lock_guard lock(shared->mutex);
        stopping = shared->stopping;
    }
    if (!capture || stopping) {
        if (capture)
            capture->stop();
        throw RecordingFailureError(RecordingFailure::captureFailed);
    }
    m_capture = std::move(capture);
}

QCoro::Task<void> PulseAudioStream::stop()
{
    // Sound a loaded machine held back (its reads behind the clock) is taken in up to the stop
    // first, for at most a second; then the streams close at once: no read is waited for.
    // (Every local at the top scope: g++ 12 mishandles locals of blocks that hold a co_await.)
    std::shared_ptr<PulseAudioCapture> capture = m_capture;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double asked = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    if (capture)
        capture->readUntil(asked, asked + 1.0);
    QElapsedTimer waited;
    waited.start();
    while (capture && waited.elapsed() < 1000 && !capture->hasDeliveredUntil(asked - 0.03))
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    if (m_capture)
        m_capture->stop();
    m_capture.reset();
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
