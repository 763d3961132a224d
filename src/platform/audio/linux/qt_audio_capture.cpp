#include "platform/audio/linux/qt_audio_capture.h"

#include "platform/audio/linux/pulse_audio_input.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>

namespace vl::platform {

namespace {

std::optional<AudioSampleType> sampleTypeOf(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::Int16:
        return AudioSampleType::int16;
    case QAudioFormat::Int32:
        return AudioSampleType::int32;
    case QAudioFormat::Float:
        return AudioSampleType::float32;
    default:
        return std::nullopt;
    }
}

QAudioFormat::SampleFormat qtFormatOf(AudioSampleType type)
{
    switch (type) {
    case AudioSampleType::int16:
        return QAudioFormat::Int16;
    case AudioSampleType::int32:
        return QAudioFormat::Int32;
    case AudioSampleType::float32:
        return QAudioFormat::Float;
    }
    return QAudioFormat::Int16;
}

} // namespace

// Lives on the capture thread: owns the source and cuts what it reads into whole buffers.
struct QtAudioCapture::Reader : QObject {
    QAudioSource* source = nullptr;
    QIODevice* device = nullptr;
    QByteArray pending;
    qsizetype bufferBytes = 0;
    AudioFormat format;
    std::function<void(const AudioBuffer&)> deliver;

    void read()
    {
        pending += device->readAll();
        while (pending.size() >= bufferBytes) {
            deliver(AudioBuffer{format, pending.left(bufferBytes)});
            pending.remove(0, bufferBytes);
        }
    }
    void flush()
    {
        if (device)
            pending += device->readAll();
        const qsizetype whole = pending.size() - pending.size() % std::max(1, format.bytesPerFrame());
        if (whole > 0)
            deliver(AudioBuffer{format, pending.left(whole)});
        pending.clear();
    }
};

QtAudioCapture::QtAudioCapture() = default;

QtAudioCapture::~QtAudioCapture()
{
    stop();
}

int QtAudioCapture::inputCount()
{
    const int listed = int(QMediaDevices::audioInputs().size());
    return listed > 0 ? listed : pulseAudioMicrophoneCount();
}

AudioFormat QtAudioCapture::inputFormat()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return pulseAudioMicrophoneCount() > 0 ? serverFormat : AudioFormat{};
    QAudioFormat preferred = device.preferredFormat();
    const auto type = sampleTypeOf(preferred.sampleFormat());
    if (!type)
        return {};
    return AudioFormat{double(preferred.sampleRate()), preferred.channelCount(), *type};
}

void QtAudioCapture::installTap(int frames, AudioFormat format, Tap tap)
{
    std::lock_guard lock(m_mutex);
    m_frames = frames;
    m_format = format;
    m_tap = std::move(tap);
}

void QtAudioCapture::removeTap()
{
    std::lock_guard lock(m_mutex);
    m_tap = nullptr;
}

void QtAudioCapture::start()
{
    if (m_running)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        // Qt missed the sound server: record from it directly.
        m_serverRecording = PulseAudioRecording::start(m_format, m_frames, [this](const AudioBuffer& buffer) {
            Tap tap;
            {
                std::lock_guard lock(m_mutex);
                tap = m_tap;
            }
            if (tap)
                tap(buffer);
        });
        m_running = true;
        return;
    }
    QAudioFormat format;
    format.setSampleRate(int(m_format.sampleRate));
    format.setChannelCount(m_format.channelCount);
    format.setSampleFormat(qtFormatOf(m_format.sampleType));
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("audio-capture"));
    m_reader = new Reader();
    m_reader->format = m_format;
    m_reader->bufferBytes = qsizetype(m_frames) * m_format.bytesPerFrame();
    m_reader->deliver = [this](const AudioBuffer& buffer) {
        Tap tap;
        {
            std::lock_guard lock(m_mutex);
            tap = m_tap;
        }
        if (tap)
            tap(buffer);
    };
    m_reader->moveToThread(m_thread);
    m_thread->start();
    bool started = false;
    Reader* reader = m_reader;
    QMetaObject::invokeMethod(
        reader,
        [reader, device, format, &started] {
            reader->source = new QAudioSource(device, format, reader);
            reader->device = reader->source->start();
            started = reader->device && reader->source->error() == QAudio::NoError;
            if (started)
                QObject::connect(reader->device, &QIODevice::readyRead, reader, [reader] { reader->read(); });
        },
        Qt::BlockingQueuedConnection);
    m_running = true;
    if (!started) {
        stop();
        throw AudioCaptureError("the audio input could not start");
    }
}

void QtAudioCapture::stop()
{
    if (m_serverRecording) {
        m_serverRecording.reset();
        m_running = false;
    }
    if (!m_thread)
        return;
    Reader* reader = m_reader;
    QMetaObject::invokeMethod(
        reader,
        [reader] {
            if (reader->source) {
                reader->flush();
                reader->source->stop();
                delete reader->source;
                reader->source = nullptr;
                reader->device = nullptr;
            }
        },
        Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_reader;
    delete m_thread;
    m_reader = nullptr;
    m_thread = nullptr;
    m_running = false;
}

} // namespace vl::platform
