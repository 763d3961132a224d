#include "fake_movie_sink.h"

#include "recording/engine/media/media_probe.h"
#include "recording/engine/writing/recording_writer_core.h"

#include "platform/media/linux/libav_movie_sink.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

using vl::platform::AudioBuffer;
using vl::platform::AudioFormat;
using vl::platform::AudioSampleType;
using vl::platform::CapturedAudio;
using vl::platform::CapturedVideoFrame;
using vl::platform::MovieAudioTrackSettings;
using vl::platform::MovieSink;
using vl::platform::MovieSinkSettings;
using vl::platform::makeLibavMovieSink;
using vl::recording::RecordingAudioSource;
using vl::recording::RecordingWriterCore;
using vl::recording::test::FakeMovieSink;

constexpr double coreOrigin = 100.0;
const AudioFormat coreMono{48000, 1, AudioSampleType::float32};

CapturedVideoFrame coreFrame(double host)
{
    return {QImage(4, 4, QImage::Format_RGB32), host};
}

// A buffer of `ms` milliseconds of a constant non-zero level.
CapturedAudio coreTone(double host, double ms)
{
    const qint64 frames = qint64(std::llround(ms * 48.0));
    QByteArray bytes(qsizetype(frames * 4), Qt::Uninitialized);
    const float value = 0.25f;
    for (qint64 i = 0; i < frames; ++i)
        std::memcpy(bytes.data() + i * 4, &value, 4);
    return {AudioBuffer{coreMono, bytes}, host};
}

struct CoreRig {
    FakeMovieSink sink{1};
    int failures = 0;
    RecordingWriterCore core{&sink, {RecordingAudioSource::microphone}, 30, [this] { ++failures; }, false, nullptr};
};

TEST(RecordingWriterCore, FramesAreRestampedAndFirstFrameInAPauseIsIgnored)
{
    CoreRig rig;
    rig.core.timeline.pauses.open(99.0);
    rig.core.appendVideo(coreFrame(99.5)); // paused: ignored, no origin
    EXPECT_FALSE(rig.core.timeline.origin);
    rig.core.timeline.pauses.close(coreOrigin);
    rig.core.appendVideo(coreFrame(coreOrigin));
    rig.core.appendVideo(coreFrame(coreOrigin + 0.5));
    rig.core.appendVideo(coreFrame(coreOrigin + 0.5)); // same recording time: ignored
    rig.core.appendVideo(coreFrame(std::nan("")));
    ASSERT_EQ(rig.sink.video.size(), 2);
    EXPECT_EQ(rig.core.timeline.origin, coreOrigin);
    EXPECT_EQ(rig.sink.sessionStarts, QList<double>{0.0});
    EXPECT_DOUBLE_EQ(rig.sink.video[1].time, 0.5);
    EXPECT_NEAR(rig.sink.video[1].duration, 1.0 / 30, 1e-12);

    // A busy encoder drops frames and counts them.
    rig.sink.videoReady = false;
    const CapturedVideoFrame dropped = coreFrame(coreOrigin + 0.6);
    rig.core.appendVideo(dropped);
    EXPECT_EQ(rig.core.droppedFrameCount(), 1);
    // The end is padded with the latest picture, the dropped one.
    rig.sink.videoReady = true;
    EXPECT_DOUBLE_EQ(rig.core.finish(coreOrigin + 2), 2.0);
    EXPECT_EQ(rig.sink.video.size(), 3);
    EXPECT_EQ(rig.sink.video.last().image, dropped.image.cacheKey());
}

TEST(RecordingWriterCore, AudioPlacementTable)
{
    struct Case {
        const char* name;
        double firstStartMs;   // relative to the frame at the origin
        double secondStartMs;  // relative to the end of the first buffer; NaN for none
        double silenceMs;      // silence written before the tested buffer
        qint64 trimmedFrames;  // frames cut from the tested buffer
    };
    const Case cases[] = {
        {"first 0.3 ms late is written at 0", 0.3, std::nan(""), 0, 0},
        {"first 1 ms late gets 1 ms of silence", 1.0, std::nan(""), 1.0, 0},
        {"20 ms after the write position is back to back", 0, 20, 0, 0},
        {"40 ms after gets 40 ms of silence", 0, 40, 40, 0},
        {"50 ms overlap is trimmed", 0, -50, 0, 2400},
    };
    for (const Case& c : cases) {
        CoreRig rig;
        rig.core.appendVideo(coreFrame(coreOrigin));
        const double first = coreOrigin + c.firstStartMs / 1000.0;
        rig.core.appendAudio(coreTone(first, 100), RecordingAudioSource::microphone);
        QList<FakeMovieSink::Audio> audio = rig.sink.trackAudio(0);
        if (std::isnan(c.secondStartMs)) {
            ASSERT_EQ(audio.size(), c.silenceMs > 0 ? 2 : 1) << c.name;
            if (c.silenceMs > 0) {
                EXPECT_TRUE(audio[0].silent) << c.name;
                EXPECT_EQ(audio[0].frames, qint64(std::llround(c.silenceMs * 48))) << c.name;
            }
            EXPECT_EQ(audio.last().frames, 4800) << c.name;
            EXPECT_NEAR(audio.last().time, c.silenceMs / 1000.0, 1e-9) << c.name;
            continue;
        }
        rig.sink.audio.clear();
        const double second = coreOrigin + 0.1 + c.secondStartMs / 1000.0;
        rig.core.appendAudio(coreTone(second, 100), RecordingAudioSource::microphone);
        audio = rig.sink.trackAudio(0);
        ASSERT_EQ(audio.size(), c.silenceMs > 0 ? 2 : 1) << c.name;
        if (c.silenceMs > 0) {
            EXPECT_TRUE(audio[0].silent);
            EXPECT_EQ(audio[0].frames, qint64(std::llround(c.silenceMs * 48))) << c.name;
        }
        EXPECT_EQ(audio.last().frames, 4800 - c.trimmedFrames) << c.name;
        EXPECT_FALSE(audio.last().silent) << c.name;
        EXPECT_NEAR(audio.last().time, 0.1 + c.silenceMs / 1000.0, 1e-9) << c.name;
    }
}

TEST(RecordingWriterCore, AudioBeforeTheFirstFrameAndWhollyOldBuffers)
{
    CoreRig rig;
    rig.core.appendAudio(coreTone(coreOrigin - 0.2, 100), RecordingAudioSource::microphone); // ends before the frame
    rig.core.appendAudio(coreTone(coreOrigin - 0.01, 100), RecordingAudioSource::microphone); // 10 ms before
    EXPECT_TRUE(rig.sink.audio.isEmpty());
    EXPECT_EQ(rig.core.waitingCount(RecordingAudioSource::microphone), 2);
    rig.core.appendVideo(coreFrame(coreOrigin));
    rig.core.appendAudio(coreTone(coreOrigin + 0.09, 10), RecordingAudioSource::microphone);
    const auto audio = rig.sink.trackAudio(0);
    ASSERT_EQ(audio.size(), 2);
    EXPECT_EQ(audio[0].frames, 4800 - 480); // the first 10 ms cut
    EXPECT_DOUBLE_EQ(audio[0].time, 0);
    EXPECT_NEAR(audio[1].time, 0.09, 1e-9);
    // A buffer wholly before the write position brings nothing new.
    rig.core.appendAudio(coreTone(coreOrigin + 0.01, 20), RecordingAudioSource::microphone);
    EXPECT_EQ(rig.sink.trackAudio(0).size(), 2);
}

TEST(RecordingWriterCore, SwitchedOffAudioBecomesSilenceOfTheSameLength)
{
    CoreRig rig;
    rig.core.appendVideo(coreFrame(coreOrigin));
    rig.core.switchAudioSource(RecordingAudioSource::microphone, false, coreOrigin + 0.05);
    rig.core.appendAudio(coreTone(coreOrigin + 0.1, 100), RecordingAudioSource::microphone);
    rig.core.switchAudioSource(RecordingAudioSource::microphone, true, coreOrigin + 0.15);
    rig.core.appendAudio(coreTone(coreOrigin + 0.2, 100), RecordingAudioSource::microphone);
    const auto audio = rig.sink.trackAudio(0);
    ASSERT_EQ(audio.size(), 3); // 100 ms silence of the gap, the switched-off buffer, the live one
    EXPECT_TRUE(audio[1].silent);
    EXPECT_EQ(audio[1].frames, 4800);
    EXPECT_FALSE(audio[2].silent);
}

TEST(RecordingWriterCore, SilentMicrophoneIsNotPaddedWhileRecordingAndFinishPadsToTheStop)
{
    CoreRig rig;
    for (int i = 0; i <= 300; ++i)
        rig.core.appendVideo(coreFrame(coreOrigin + i / 30.0));
    rig.core.catchUpAudio(coreOrigin + 10.5);
    // Nothing is written ahead of sound that may still come.
    EXPECT_FALSE(rig.core.audioWritten(RecordingAudioSource::microphone).has_value());
    EXPECT_TRUE(rig.sink.audio.isEmpty());

    // Stop two seconds after the last frame: the last picture is repeated at the stop time and
    // the track is silence to it.
    const double last = rig.core.finish(coreOrigin + 12.0);
    EXPECT_DOUBLE_EQ(last, 12.0);
    EXPECT_DOUBLE_EQ(rig.sink.video.last().time, 12.0);
    EXPECT_NEAR(*rig.core.audioWritten(RecordingAudioSource::microphone), 12.0, 0.03);
    EXPECT_TRUE(rig.sink.audio.last().silent);
    EXPECT_EQ(rig.core.trackFormat(RecordingAudioSource::microphone), vl::recording::RecordingAudioConformer::writerFormat(1));
}

// A 20 ms buffer of the take's sound from `host`: silence before `toneAt` seconds of the take, a
// 440 Hz tone of amplitude 0.5 from then on (its phase counted from the take's start, so buffers
// join without a seam).
CapturedAudio coreLateSound(double host, double toneAt)
{
    constexpr int frames = 960;
    QByteArray bytes(qsizetype(frames * 4), Qt::Uninitialized);
    const qint64 first = std::llround((host - coreOrigin) * 48000.0);
    for (int i = 0; i < frames; ++i) {
        const qint64 n = first + i;
        const float value = double(n) / 48000.0 < toneAt ? 0.0f : float(0.5 * std::sin(2 * M_PI * 440.0 * double(n) / 48000.0));
        std::memcpy(bytes.data() + i * 4, &value, 4);
    }
    return {AudioBuffer{coreMono, bytes}, host};
}

// The sound server's thread held back by a loaded machine: the sound of the first seconds arrives
// after pictures of later seconds were written, and the heartbeat ticks meanwhile. Or the capture
// held back: the first picture, stamped when it was taken, comes seconds after the sound of that
// time, which waits for it. Every sample is written at its own time, none replaced by silence or
// lost: the movie's sound, decoded by ffmpeg,
// starts its tone where the take had it and never falls silent after that.
TEST(RecordingWriterCore, LateSoundIsWrittenAtItsTimeNeverReplacedBySilence)
{
    struct Case {
        const char* name;
        double lateBy;    // seconds the sound arrives after its picture
        double takeSeconds;
        double toneAt;    // seconds into the take
        double pictureLateBy = 0; // seconds the pictures of the take's start arrive after their time
    };
    // The first, on time, measures where the coded sound puts a tone (the encoder's delay); late
    // sound must land where sound on time lands.
    const Case cases[] = {
        {"on time", 0, 4, 1.5},
        {"half a second late", 0.5, 4, 1.5},
        {"1.5 s late", 1.5, 6, 2.5},
        {"5 s late", 5, 12, 6.5},
        // 20 ms buffers: more than the 150 that wait once the clock runs.
        {"the first picture 4.5 s late", 0, 8, 0.5, 4.5},
    };
    std::optional<double> onTime;
    for (const Case& c : cases) {
        QTemporaryDir folder;
        // A small picture at 30 frames a second; the microphone's track in mono.
        const MovieSinkSettings settings{.file = folder.filePath(QStringLiteral("late.mov")), .width = 64, .height = 64,
                                         .framesPerSecond = 30, .audioTracks = {MovieAudioTrackSettings{1, 128000}}};
        const std::unique_ptr<MovieSink> sink = makeLibavMovieSink(settings);
        int failures = 0;
        RecordingWriterCore core{sink.get(), {RecordingAudioSource::microphone}, 30, [&failures] { ++failures; }, true,
                                 nullptr};
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        const int frames = int(c.takeSeconds * 30);
        const int buffers = int(c.takeSeconds * 50); // 20 ms each
        int sent = 0;
        int shown = 0;
        for (int i = 0; i <= frames; ++i) {
            const double now = coreOrigin + i / 30.0;
            // Pictures held back come all at once, each with the time it was taken.
            for (; shown <= i && now >= coreOrigin + c.pictureLateBy; ++shown)
                core.appendVideo({picture, coreOrigin + shown / 30.0});
            core.catchUpAudio(now);
            // The sound of `lateBy` seconds ago comes now.
            while (sent < buffers && coreOrigin + sent * 0.02 + c.lateBy <= now) {
                core.appendAudio(coreLateSound(coreOrigin + sent * 0.02, c.toneAt), RecordingAudioSource::microphone);
                ++sent;
            }
        }
        for (; sent < buffers; ++sent)
            core.appendAudio(coreLateSound(coreOrigin + sent * 0.02, c.toneAt), RecordingAudioSource::microphone);
        core.finish(coreOrigin + c.takeSeconds);
        ASSERT_TRUE(sink->finish()) << c.name;
        EXPECT_EQ(failures, 0) << c.name;

        // The microphone's track as ffmpeg decodes it, at 48 kHz.
        const QString raw = folder.filePath(QStringLiteral("late.f32"));
        QString output;
        ASSERT_EQ(vl::recording::test::runFfmpeg({"-v", "error", "-i", settings.file, "-map", "0:a:0", "-f", "f32le",
                                                  "-ac", "1", "-ar", "48000", "-y", raw},
                                                 &output),
                  0)
            << c.name << ": " << output.toStdString();
        QFile file(raw);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray bytes = file.readAll();
        std::vector<float> samples(size_t(bytes.size()) / 4);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
        EXPECT_NEAR(double(samples.size()) / 48000.0, c.takeSeconds, 0.05) << c.name;
        // The tone's onset: the first sample well above the encoder's noise.
        const auto loud = std::find_if(samples.begin(), samples.end(), [](float v) { return std::fabs(v) > 0.25f; });
        ASSERT_NE(loud, samples.end()) << c.name << ": the tone is not in the movie";
        const double onset = double(loud - samples.begin()) / 48000.0;
        if (!onTime)
            onTime = onset - c.toneAt;
        EXPECT_LT(std::fabs(onset - c.toneAt), 1.0 / 30) << c.name << ": the tone starts at " << onset << " s";
        EXPECT_NEAR(onset - c.toneAt, *onTime, 0.002)
            << c.name << ": the tone starts at " << onset << " s, sound on time at " << c.toneAt + *onTime << " s";
        // From just after the onset to just before the end, no 10 ms without the tone.
        int silentWindows = 0;
        double firstSilence = -1;
        const size_t window = 480;
        const size_t from = size_t((c.toneAt + 0.05) * 48000.0);
        const size_t to = std::min(samples.size(), size_t((c.takeSeconds - 0.05) * 48000.0));
        for (size_t at = from; at + window <= to; at += window) {
            double energy = 0;
            for (size_t k = at; k < at + window; ++k)
                energy += double(samples[k]) * double(samples[k]);
            if (std::sqrt(energy / double(window)) < 0.2) {
                ++silentWindows;
                if (firstSilence < 0)
                    firstSilence = double(at) / 48000.0;
            }
        }
        EXPECT_EQ(silentWindows, 0) << c.name << ": the tone falls silent from " << firstSilence << " s";
    }
}

// Once the clock runs, the 151st buffer the audio input cannot take pushes out the oldest. Before
// the first picture, the sound of the last ten seconds waits, however many buffers it is.
TEST(RecordingWriterCore, TheHundredFiftyFirstWaitingBufferPushesOutTheOldest)
{
    {
        CoreRig rig;
        rig.core.appendVideo(coreFrame(coreOrigin));
        rig.sink.audioReady = false;
        for (int i = 0; i < 151; ++i)
            rig.core.appendAudio(coreTone(coreOrigin + i * 0.01, 10), RecordingAudioSource::microphone);
        EXPECT_EQ(rig.core.waitingCount(RecordingAudioSource::microphone), 150);
        EXPECT_EQ(rig.core.droppedAudioBufferCount(), 1);
    }
    {
        CoreRig rig;
        // Ten seconds of 10 ms buffers, the first at 0 and the last starting at 10 s.
        for (int i = 0; i <= 1000; ++i)
            rig.core.appendAudio(coreTone(coreOrigin + i * 0.01, 10), RecordingAudioSource::microphone);
        EXPECT_EQ(rig.core.waitingCount(RecordingAudioSource::microphone), 1001);
        EXPECT_EQ(rig.core.droppedAudioBufferCount(), 0);
        rig.core.appendAudio(coreTone(coreOrigin + 10.01, 10), RecordingAudioSource::microphone);
        EXPECT_EQ(rig.core.waitingCount(RecordingAudioSource::microphone), 1001);
        EXPECT_EQ(rig.core.droppedAudioBufferCount(), 1);
        // The picture of 9 s comes: the sound from then on is written from the clock's start.
        rig.core.appendVideo(coreFrame(coreOrigin + 9.0));
        EXPECT_EQ(rig.core.waitingCount(RecordingAudioSource::microphone), 0);
        ASSERT_TRUE(rig.core.audioWritten(RecordingAudioSource::microphone));
        EXPECT_NEAR(*rig.core.audioWritten(RecordingAudioSource::microphone), 1.02, 1e-6);
        EXPECT_FALSE(rig.sink.audio.first().silent);
    }
}

TEST(RecordingWriterCore, NoFrameMeansNoPaddingAndAFailedSinkIsReportedOnce)
{
    CoreRig rig;
    EXPECT_EQ(rig.core.finish(coreOrigin + 5), 0);
    EXPECT_TRUE(rig.sink.audio.isEmpty());

    CoreRig failing;
    failing.core.appendVideo(coreFrame(coreOrigin));
    failing.sink.statusValue = vl::platform::MovieSinkStatus::failed;
    failing.core.appendVideo(coreFrame(coreOrigin + 0.1));
    failing.core.appendAudio(coreTone(coreOrigin, 10), RecordingAudioSource::microphone);
    failing.core.catchUpAudio(coreOrigin + 3);
    EXPECT_EQ(failing.failures, 1);
    EXPECT_TRUE(failing.core.didReportFailure());
}

} // namespace
