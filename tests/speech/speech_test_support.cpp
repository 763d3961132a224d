#include "speech/speech_test_support.h"

#include "platform/audio/wav_file_writer.h"
#include "speech/dictation_error.h"

#include <QFile>
#include <QtEndian>

#include <cmath>

namespace vl::speech::test {

void writeToneWav(const QString& path, double seconds, platform::AudioFormat format, double amplitude, bool zeroedSizes)
{
    const qint64 frames = qint64(seconds * format.sampleRate);
    QByteArray data(int(frames * format.bytesPerFrame()), Qt::Uninitialized);
    for (qint64 frame = 0; frame < frames; ++frame) {
        const double value = amplitude * std::sin(2 * M_PI * 440.0 * double(frame) / format.sampleRate);
        for (int channel = 0; channel < format.channelCount; ++channel) {
            char* at = data.data() + frame * format.bytesPerFrame() + channel * format.bytesPerSample();
            switch (format.sampleType) {
            case platform::AudioSampleType::int16:
                qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), at);
                break;
            case platform::AudioSampleType::int32:
                qToLittleEndian<qint32>(qint32(std::llround(value * 2147483647.0)), at);
                break;
            case platform::AudioSampleType::float32:
                qToLittleEndian<float>(float(value), at);
                break;
            }
        }
    }
    {
        platform::WavFileWriter writer(path, format);
        writer.append(data);
    }
    if (zeroedSizes) {
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.seek(4);
        file.write(QByteArray(4, '\0'));
        file.seek(40);
        file.write(QByteArray(4, '\0'));
    }
}

qint64 dictationCodeOf(const std::exception_ptr& error)
{
    if (!error)
        return 0;
    try {
        std::rethrow_exception(error);
    } catch (const DictationError& e) {
        return e.code();
    } catch (...) {
        return -1;
    }
}

} // namespace vl::speech::test
