#include "recording/engine/writing/recording_audio_conformer.h"

#include "platform/media/media_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vl::recording {

bool RecordingAudioConformer::isConformable(const AudioFormat& format)
{
    return format.bytesPerFrame() != 0 && format.sampleRate > 0 && std::isfinite(format.sampleRate) &&
           format.channelCount >= 1 && format.channelCount <= 2;
}

bool RecordingAudioConformer::isSameFormat(const AudioFormat& a, const AudioFormat& b)
{
    return a.bytesPerFrame() != 0 && b.bytesPerFrame() != 0 && a == b;
}

AudioFormat RecordingAudioConformer::writerFormat(int channels)
{
    return AudioFormat{48000, std::max(channels, 0), platform::AudioSampleType::float32};
}

std::optional<AudioBuffer> RecordingAudioConformer::conform(const AudioBuffer& buffer, const AudioFormat& target)
{
    if (isSameFormat(buffer.format, target))
        return buffer;
    if (!isConformable(buffer.format) || !isConformable(target) || !m_media)
        return std::nullopt;
    if (!m_converter || !m_converterInput || !isSameFormat(*m_converterInput, buffer.format) ||
        !(m_converter->output() == target)) {
        m_converter = m_media->makePcmConverter(buffer.format, target);
        m_converterInput = buffer.format;
    }
    const qint64 frames = buffer.frameLength();
    if (!m_converter || frames <= 0 || frames > 2147483647)
        return std::nullopt;
    auto converted = m_converter->convert(buffer);
    if (!converted || converted->frameLength() == 0)
        return std::nullopt;
    return converted;
}

std::optional<AudioBuffer> RecordingAudioConformer::silence(qint64 frames, const AudioFormat& format)
{
    if (frames <= 0 || frames >= (qint64(1) << 32) || !isConformable(format))
        return std::nullopt;
    const qint64 bytes = frames * format.bytesPerFrame();
    if (bytes > std::numeric_limits<qsizetype>::max() / 2)
        return std::nullopt;
    return AudioBuffer{format, QByteArray(qsizetype(bytes), '\0')};
}

std::optional<AudioBuffer> RecordingAudioConformer::droppingLeadingFrames(qint64 count, const AudioBuffer& buffer)
{
    const int bytesPerFrame = buffer.format.bytesPerFrame();
    if (count <= 0 || bytesPerFrame == 0 || count >= buffer.frameLength())
        return std::nullopt;
    return AudioBuffer{buffer.format, buffer.bytes.mid(qsizetype(count * bytesPerFrame))};
}

float RecordingAudioConformer::rootMeanSquare(const AudioBuffer& buffer)
{
    double sum = 0;
    qint64 count = 0;
    const char* data = buffer.bytes.constData();
    switch (buffer.format.sampleType) {
    case platform::AudioSampleType::float32: {
        const qint64 n = buffer.bytes.size() / 4;
        for (qint64 i = 0; i < n; ++i) {
            float v;
            std::memcpy(&v, data + i * 4, 4);
            sum += double(v) * v;
        }
        count = n;
        break;
    }
    case platform::AudioSampleType::int16: {
        const qint64 n = buffer.bytes.size() / 2;
        for (qint64 i = 0; i < n; ++i) {
            qint16 v;
            std::memcpy(&v, data + i * 2, 2);
            const double s = double(v) / 32767.0;
            sum += s * s;
        }
        count = n;
        break;
    }
    case platform::AudioSampleType::int32: return 0;
    }
    if (count < 1)
        return 0;
    return float(std::sqrt(sum / double(count)));
}

float RecordingAudioConformer::level(const AudioBuffer& buffer)
{
    if (buffer.format.bytesPerFrame() == 0 || buffer.format.sampleType == platform::AudioSampleType::int32)
        return 0;
    const float rms = rootMeanSquare(buffer);
    if (!(rms > 0))
        return 0;
    const float value = (20.0f * std::log10(rms) + 54.0f) / 48.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

} // namespace vl::recording
