#include "platform/media/linux/libav_media_system.h"
#include "recording/engine/writing/recording_audio_conformer.h"
#include "recording/engine/writing/recording_movie_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using vl::platform::AudioBuffer;
using vl::platform::AudioFormat;
using vl::platform::AudioSampleType;
using vl::recording::RecordingAudioConformer;

AudioBuffer conformerFloat(AudioFormat format, qint64 frames, float (*wave)(qint64))
{
    QByteArray bytes(qsizetype(frames * format.bytesPerFrame()), Qt::Uninitialized);
    for (qint64 i = 0; i < frames * format.channelCount; ++i) {
        const float v = wave(i / format.channelCount);
        std::memcpy(bytes.data() + i * 4, &v, 4);
    }
    return {format, bytes};
}

TEST(RecordingAudioConformer, LevelsSilenceAndTrimming)
{
    const AudioFormat mono{48000, 1, AudioSampleType::float32};
    EXPECT_EQ(RecordingAudioConformer::level(*RecordingAudioConformer::silence(480, mono)), 0.0f);
    EXPECT_FLOAT_EQ(RecordingAudioConformer::level(conformerFloat(mono, 480, [](qint64 i) { return i % 2 ? 1.0f : -1.0f; })), 1.0f);
    // -30 dBFS.
    const float amplitude = float(std::pow(10.0, -30.0 / 20.0));
    static float square = 0;
    square = amplitude;
    EXPECT_NEAR(RecordingAudioConformer::level(conformerFloat(mono, 480, [](qint64 i) { return i % 2 ? square : -square; })),
                0.5f, 1e-4);
    // 16-bit samples are read as well.
    QByteArray loud(960, Qt::Uninitialized);
    for (int i = 0; i < 480; ++i) {
        const qint16 v = i % 2 ? 32767 : -32767;
        std::memcpy(loud.data() + i * 2, &v, 2);
    }
    EXPECT_FLOAT_EQ(RecordingAudioConformer::level(AudioBuffer{{48000, 1, AudioSampleType::int16}, loud}), 1.0f);

    const AudioBuffer buffer = conformerFloat(mono, 1024, [](qint64 i) { return float(i); });
    const auto trimmed = RecordingAudioConformer::droppingLeadingFrames(100, buffer);
    ASSERT_TRUE(trimmed);
    EXPECT_EQ(trimmed->frameLength(), 924);
    float first = 0;
    std::memcpy(&first, trimmed->bytes.constData(), 4);
    EXPECT_EQ(first, 100.0f);
    EXPECT_FALSE(RecordingAudioConformer::droppingLeadingFrames(0, buffer));
    EXPECT_FALSE(RecordingAudioConformer::droppingLeadingFrames(1024, buffer));
    EXPECT_FALSE(RecordingAudioConformer::silence(0, mono));
    EXPECT_EQ(RecordingAudioConformer::writerFormat(2), (AudioFormat{48000, 2, AudioSampleType::float32}));
    EXPECT_FALSE(RecordingAudioConformer::isConformable({48000, 6, AudioSampleType::float32}));
    EXPECT_FALSE(RecordingAudioConformer::isConformable({0, 1, AudioSampleType::float32}));
}

TEST(RecordingAudioConformer, ConvertsRatesAndChannelsKeepingOneConverterPerFormat)
{
    vl::platform::LibavMediaSystem media;
    RecordingAudioConformer conformer(&media);
    const AudioFormat target{48000, 1, AudioSampleType::float32};
    const AudioBuffer same = conformerFloat(target, 480, [](qint64) { return 0.1f; });
    const auto passed = conformer.conform(same, target);
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->bytes.constData(), same.bytes.constData()) << "the same buffer, not a copy";

    const AudioFormat stereo44{44100, 2, AudioSampleType::float32};
    qint64 total = 0;
    for (int i = 0; i < 10; ++i) {
        const auto converted = conformer.conform(conformerFloat(stereo44, 441, [](qint64 n) {
                                                     return float(0.3 * std::sin(2 * M_PI * 440 * double(n) / 44100));
                                                 }),
                                                 target);
        if (!converted)
            continue; // the resampler may hold the very first frames back
        EXPECT_EQ(converted->format, target);
        EXPECT_LE(converted->frameLength(), 544);
        total += converted->frameLength();
    }
    // Ten 10 ms buffers give about 100 ms at the new rate.
    EXPECT_NEAR(double(total), 4800, 64);
    EXPECT_FALSE(conformer.conform(AudioBuffer{{48000, 6, AudioSampleType::float32}, QByteArray(48, 0)}, target));
    EXPECT_FALSE(conformer.conform(AudioBuffer{stereo44, QByteArray()}, target));
}

TEST(RecordingMovieWriterRules, CodecBitRatesAndEarlyEndWords)
{
    using C = vl::recording::RecordingVideoCodec;
    struct Case {
        int w, h, fps;
        C expected;
    };
    const Case cases[] = {
        {3024, 1964, 60, {C::Codec::h264, 28507852}},
        {3840, 2160, 60, {C::Codec::h264, 39813120}},
        {5120, 2880, 30, {C::Codec::hevc, 24772608}},
        {8192, 4608, 60, {C::Codec::hevc, 40000000}},
        {640, 360, 1, {C::Codec::h264, 2000000}},
        {4096, 2304, 30, {C::Codec::h264, 22649241}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::recording::videoCodec(c.w, c.h, c.fps), c.expected) << c.w << "x" << c.h << "@" << c.fps;
    EXPECT_EQ(vl::recording::audioBitRate(1), 128000);
    EXPECT_EQ(vl::recording::audioBitRate(2), 192000);

    using F = vl::platform::RecordingFailure;
    EXPECT_EQ(vl::recording::earlyEndMessage(F::stoppedByMacOS, false), "The desktop stopped the recording.");
    EXPECT_EQ(vl::recording::earlyEndMessage(F::writerFailed, true),
              "The recording stopped: the disk may be full. What was recorded is saved.");
    EXPECT_EQ(vl::recording::earlyEndMessage(F::noFootage, false), "The recording stopped unexpectedly.");
    EXPECT_EQ(vl::recording::earlyEndMessage(F::targetUnavailable, false),
              "The recording stopped: its window or screen went away.");
}

} // namespace
