// A WAV file our writer made, read back by libav as any player would: the header gives the rate,
// the channels, the byte rate of whole frames and the duration of what was written.
#include "common/libav_probe.h"
#include "platform/audio/wav_file_writer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::test {
namespace {

using platform::AudioFormat;
using platform::AudioSampleType;

TEST(WavHeaderReadbackTest, LibavReadsTheWrittenRateChannelsByteRateAndDuration)
{
    struct Case {
        const char* name;
        AudioFormat format;
        const char* codec;
        qint64 frames;
    };
    const Case cases[] = {
        {"mono 16-bit at 16 kHz", {16000, 1, AudioSampleType::int16}, "pcm_s16le", 24000},
        {"stereo 16-bit at 48 kHz", {48000, 2, AudioSampleType::int16}, "pcm_s16le", 36000},
        {"stereo float at 44.1 kHz", {44100, 2, AudioSampleType::float32}, "pcm_f32le", 22050},
        {"four channels of 32-bit at 22.05 kHz", {22050, 4, AudioSampleType::int32}, "pcm_s32le", 11025},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav"));
        {
            platform::WavFileWriter writer(path, c.format);
            // In uneven pieces, as the capture thread delivers them.
            const QByteArray all(int(c.frames * c.format.bytesPerFrame()), '\x11');
            const int piece = 997 * c.format.bytesPerFrame();
            for (int at = 0; at < all.size(); at += piece)
                writer.append(all.mid(at, piece));
        }
        const auto probe = probeAudioWithLibav(path);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->codec, QString::fromLatin1(c.codec));
        EXPECT_EQ(probe->sampleRate, int(c.format.sampleRate));
        EXPECT_EQ(probe->channels, c.format.channelCount);
        EXPECT_EQ(probe->bitRate, qint64(c.format.sampleRate) * c.format.bytesPerFrame() * 8);
        EXPECT_EQ(probe->frames, c.frames);
        EXPECT_DOUBLE_EQ(probe->seconds, double(c.frames) / c.format.sampleRate);
    }
}

} // namespace
} // namespace vl::test
