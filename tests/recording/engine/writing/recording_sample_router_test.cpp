#include "recording/engine/writing/recording_sample_router.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using vl::platform::AudioBuffer;
using vl::platform::AudioFormat;
using vl::platform::AudioSampleType;
using vl::platform::CapturedAudio;
using vl::platform::CapturedVideoFrame;
using vl::recording::RecordingAudioSource;
using vl::recording::RecordingMovieWriting;
using vl::recording::RecordingSampleRouter;
using vl::recording::RecordingWriterResult;

// Counts what reaches it.
class RouterTestWriter final : public RecordingMovieWriting {
public:
    QString fileURL() const override { return {}; }
    int pixelWidth() const override { return 2; }
    int pixelHeight() const override { return 2; }
    QList<RecordingAudioSource> audioSources() const override { return {}; }
    void appendVideo(const CapturedVideoFrame& frame) override { videoTimes.append(frame.hostTime); }
    void appendAudio(const CapturedAudio& buffer, RecordingAudioSource source) override
    {
        audio.append(source);
        audioFrames.append(buffer.buffer.frameLength());
    }
    void pause(double) override {}
    void resume(double) override {}
    void switchAudioSource(RecordingAudioSource, bool, double) override {}
    void catchUpAudio(double) override {}
    QCoro::Task<RecordingWriterResult> finish(double) override { co_return RecordingWriterResult{}; }
    QCoro::Task<void> cancel() override { co_return; }

    QList<double> videoTimes;
    QList<RecordingAudioSource> audio;
    QList<qint64> audioFrames;
};

CapturedVideoFrame routerFrame(double t)
{
    return {QImage(2, 2, QImage::Format_RGB32), t};
}

CapturedAudio routerAudio(double t, AudioFormat format = {48000, 1, AudioSampleType::float32})
{
    QByteArray bytes(2400 * 4, Qt::Uninitialized);
    for (int i = 0; i < 2400; ++i) {
        const float v = 0.5f;
        std::memcpy(bytes.data() + i * 4, &v, 4);
    }
    return {AudioBuffer{format, bytes}, t};
}

TEST(RecordingSampleRouter, HoldsReleasesAndLastFrames)
{
    RecordingSampleRouter router({}, {});
    auto writer = std::make_shared<RouterTestWriter>();
    router.setFiles({{0, writer}});
    router.hold(0);
    router.routeVideo(routerFrame(1.0), 0);
    EXPECT_TRUE(writer->videoTimes.isEmpty());
    EXPECT_FALSE(router.lastFrame(0)) << "a held frame is not remembered";
    router.releaseHold(0, 2.0);
    router.releaseHold(0, 5.0); // not holding any more: unchanged
    router.routeVideo(routerFrame(1.99), 0);
    router.routeVideo(routerFrame(2.0), 0);
    router.routeVideo(routerFrame(std::nan("")), 0);
    EXPECT_EQ(writer->videoTimes, QList<double>{2.0});
    router.releaseHold(3, 1.0); // no entry: nothing
    EXPECT_FALSE(router.isHolding(3));

    // A display without a writer still keeps its last frame; repeating restamps it.
    router.routeVideo(routerFrame(4.0), 1);
    EXPECT_EQ(router.lastFrame(1)->hostTime, 4.0);
    auto second = std::make_shared<RouterTestWriter>();
    router.setFiles({{0, writer}, {1, second}});
    router.repeatLastFrames(9.0);
    EXPECT_EQ(second->videoTimes, QList<double>{9.0});
    EXPECT_EQ(writer->videoTimes.last(), 9.0);
    EXPECT_EQ(router.writers().size(), 2);
    EXPECT_EQ(router.takeFiles().size(), 2);
    EXPECT_TRUE(router.writers().isEmpty());
}

TEST(RecordingSampleRouter, MeteringAndUnusableSources)
{
    QList<float> levels;
    QList<RecordingAudioSource> unusable;
    RecordingSampleRouter router([&](float level) { levels.append(level); },
                                 [&](RecordingAudioSource source) { unusable.append(source); });
    auto writer = std::make_shared<RouterTestWriter>();
    router.setFiles({{0, writer}});
    router.setMetering(true);
    // Every 50 ms: metered at once, then every second buffer (never more often than 1/15 s).
    for (int i = 0; i < 6; ++i)
        router.routeAudio(routerAudio(10.0 + i * 0.05), RecordingAudioSource::microphone);
    EXPECT_EQ(levels.size(), 3);
    EXPECT_NEAR(levels[0], (20 * std::log10(0.5) + 54) / 48, 1e-4);
    router.routeAudio(routerAudio(20.0), RecordingAudioSource::systemAudio);
    EXPECT_EQ(levels.size(), 3) << "system audio is never metered";
    EXPECT_EQ(writer->audio.size(), 7);

    // A buffer that cannot be conformed blocks its source and is reported once.
    router.routeAudio(routerAudio(21.0, AudioFormat{48000, 6, AudioSampleType::float32}), RecordingAudioSource::systemAudio);
    router.routeAudio(routerAudio(21.1, AudioFormat{0, 2, AudioSampleType::float32}), RecordingAudioSource::systemAudio);
    router.routeAudio(routerAudio(21.2), RecordingAudioSource::systemAudio);
    EXPECT_EQ(unusable, QList<RecordingAudioSource>{RecordingAudioSource::systemAudio});
    EXPECT_EQ(writer->audio.size(), 7);
    EXPECT_TRUE(router.isBlocked(RecordingAudioSource::systemAudio));
}

// The take's stop cuts the sound at its time: a buffer across it keeps the frames before it, one
// from it on is not handed on; the earlier stop of two holds.
TEST(RecordingSampleRouter, SoundEndsAtTheStop)
{
    RecordingSampleRouter router({}, {});
    auto writer = std::make_shared<RouterTestWriter>();
    router.setFiles({{0, writer}});
    router.routeAudio(routerAudio(9.99), RecordingAudioSource::microphone);
    router.endSoundAt(10.0);
    router.endSoundAt(10.5);
    // 2400 frames (50 ms) each.
    router.routeAudio(routerAudio(9.9), RecordingAudioSource::microphone);  // before: whole
    router.routeAudio(routerAudio(9.98), RecordingAudioSource::systemAudio); // across: 960 frames kept
    router.routeAudio(routerAudio(10.0), RecordingAudioSource::microphone);  // at the stop: none
    router.routeAudio(routerAudio(10.2), RecordingAudioSource::systemAudio); // after: none
    EXPECT_EQ(writer->audioFrames, (QList<qint64>{2400, 2400, 960}));
    EXPECT_EQ(writer->audio, (QList<RecordingAudioSource>{RecordingAudioSource::microphone, RecordingAudioSource::microphone,
                                                          RecordingAudioSource::systemAudio}));
}

} // namespace
