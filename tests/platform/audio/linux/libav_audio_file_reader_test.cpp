#include "platform/audio/linux/libav_audio_file_reader.h"

#include "platform/audio/wav_file_writer.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace vl::platform;

TEST(LibavAudioFileReaderTest, SumsTheChannelsAndResamplesToSixteenKilohertz)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("stereo.wav");
    const int rate = 48000;
    QByteArray data(rate * 4, '\0');
    for (int frame = 0; frame < rate; ++frame) {
        const double value = 0.5 * std::sin(2 * M_PI * 440.0 * frame / rate);
        qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), data.data() + frame * 4);
        qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), data.data() + frame * 4 + 2);
    }
    {
        WavFileWriter writer(path, {double(rate), 2, AudioSampleType::int16});
        writer.append(data);
    }
    LibavAudioFileReader reader;
    const auto info = reader.info(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->frames, rate);
    EXPECT_EQ(info->sampleRate, rate);
    EXPECT_EQ(info->channelCount, 2);
    const std::vector<float> samples = reader.summedMonoSamples(path, 16000);
    EXPECT_NEAR(double(samples.size()), 16000.0, 40.0);
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    EXPECT_NEAR(peak, 1.0f, 0.03f) << "two channels of 0.5 sum to 1";
    EXPECT_FALSE(reader.info(folder.filePath("missing.wav")));
    EXPECT_THROW(reader.summedMonoSamples(folder.filePath("missing.wav"), 16000), AudioFileReadError);
}
