#include "platform/audio/audio_file_reader.h"

#include <QFile>
#include <QtEndian>

#include <atomic>
#include <cmath>

namespace vl::platform {

namespace {

struct WavLayout {
    int formatTag = 0;
    int channels = 0;
    double rate = 0;
    int bits = 0;
    qint64 dataOffset = 0;
    qint64 dataBytes = 0;
};

std::optional<WavLayout> readLayout(QFile& file)
{
    const QByteArray head = file.read(12);
    if (head.size() < 12 || head.left(4) != "RIFF" || head.mid(8, 4) != "WAVE")
        return std::nullopt;
    WavLayout layout;
    bool format = false;
    qint64 at = 12;
    const qint64 size = file.size();
    while (at + 8 <= size) {
        file.seek(at);
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return std::nullopt;
        const quint32 length = qFromLittleEndian<quint32>(chunk.constData() + 4);
        if (chunk.left(4) == "fmt ") {
            const QByteArray body = file.read(16);
            if (body.size() < 16)
                return std::nullopt;
            layout.formatTag = qFromLittleEndian<quint16>(body.constData());
            layout.channels = qFromLittleEndian<quint16>(body.constData() + 2);
            layout.rate = qFromLittleEndian<quint32>(body.constData() + 4);
            layout.bits = qFromLittleEndian<quint16>(body.constData() + 14);
            if (layout.formatTag == 0xFFFE && length >= 26) {
                file.seek(at + 8 + 24);
                layout.formatTag = qFromLittleEndian<quint16>(file.read(2).constData());
            }
            format = true;
        } else if (chunk.left(4) == "data") {
            if (!format)
                return std::nullopt;
            layout.dataOffset = at + 8;
            layout.dataBytes = std::min<qint64>(length, size - layout.dataOffset);
            const bool supported = (layout.formatTag == 1 && (layout.bits == 16 || layout.bits == 32))
                || (layout.formatTag == 3 && layout.bits == 32);
            if (!supported || layout.channels <= 0 || layout.rate <= 0)
                return std::nullopt;
            return layout;
        }
        at += 8 + qint64(length) + (length % 2);
    }
    return std::nullopt;
}

std::atomic<const AudioFileReading*> installedReader{nullptr};

} // namespace

std::optional<AudioFileInfo> WavAudioFileReader::info(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto layout = readLayout(file);
    if (!layout)
        return std::nullopt;
    const int frameBytes = layout->channels * layout->bits / 8;
    return AudioFileInfo{layout->dataBytes / frameBytes, layout->rate, layout->channels};
}

std::vector<float> WavAudioFileReader::summedMonoSamples(const QString& path, int sampleRate) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AudioFileReadError("the audio file cannot be opened");
    const auto layout = readLayout(file);
    if (!layout)
        throw AudioFileReadError("the file is not linear PCM audio");
    file.seek(layout->dataOffset);
    const QByteArray data = file.read(layout->dataBytes);
    const int sampleBytes = layout->bits / 8;
    const int frameBytes = layout->channels * sampleBytes;
    const qint64 frames = data.size() / frameBytes;
    std::vector<float> mono(size_t(frames), 0.0f);
    for (qint64 frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < layout->channels; ++channel) {
            const char* at = data.constData() + frame * frameBytes + channel * sampleBytes;
            if (layout->formatTag == 3)
                sum += qFromLittleEndian<float>(at);
            else if (layout->bits == 16)
                sum += float(qFromLittleEndian<qint16>(at)) / 32768.0f;
            else
                sum += float(double(qFromLittleEndian<qint32>(at)) / 2147483648.0);
        }
        mono[size_t(frame)] = sum;
    }
    if (layout->rate == sampleRate || mono.empty())
        return mono;
    // Linear interpolation: enough for the tests this reader serves.
    const double step = layout->rate / sampleRate;
    const auto count = size_t(std::floor(double(frames) * sampleRate / layout->rate));
    std::vector<float> result(count);
    for (size_t i = 0; i < count; ++i) {
        const double position = double(i) * step;
        const auto left = size_t(position);
        const size_t right = std::min(left + 1, mono.size() - 1);
        const float fraction = float(position - double(left));
        result[i] = mono[left] * (1 - fraction) + mono[right] * fraction;
    }
    return result;
}

std::optional<std::vector<std::vector<float>>> AudioFileReading::firstChannelWindows(const QString& path,
                                                                                    const std::vector<qint64>& starts,
                                                                                    int count) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto layout = readLayout(file);
    if (!layout)
        return std::nullopt;
    const int sampleBytes = layout->bits / 8;
    const int frameBytes = layout->channels * sampleBytes;
    const qint64 frames = layout->dataBytes / frameBytes;
    std::vector<std::vector<float>> windows;
    windows.reserve(starts.size());
    for (const qint64 start : starts) {
        std::vector<float>& window = windows.emplace_back();
        if (start < 0 || start >= frames || count <= 0 || !file.seek(layout->dataOffset + start * frameBytes))
            continue;
        const qint64 wanted = std::min<qint64>(count, frames - start);
        const QByteArray data = file.read(wanted * frameBytes);
        const qint64 read = data.size() / frameBytes;
        window.resize(size_t(read));
        for (qint64 frame = 0; frame < read; ++frame) {
            const char* at = data.constData() + frame * frameBytes;
            if (layout->formatTag == 3)
                window[size_t(frame)] = qFromLittleEndian<float>(at);
            else if (layout->bits == 16)
                window[size_t(frame)] = float(qFromLittleEndian<qint16>(at)) / 32768.0f;
            else
                window[size_t(frame)] = float(double(qFromLittleEndian<qint32>(at)) / 2147483648.0);
        }
    }
    return windows;
}

const AudioFileReading& audioFileReader()
{
    static const WavAudioFileReader wav;
    const AudioFileReading* installed = installedReader.load();
    return installed ? *installed : wav;
}

void setAudioFileReader(const AudioFileReading* reader)
{
    installedReader.store(reader);
}

} // namespace vl::platform
