#include "platform/media/linux/libav_media_system.h"
#include "platform/media/track_sample_placer.h"
#include "recording/engine/transcript/recording_track_audio_reader.h"
#include "speech/recording_speech.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using vl::platform::TrackSamplePlacer;

TEST(TrackSamplePlacer, GapsOverlapsAndTheEnd)
{
    const std::vector<float> ones(200, 1.0f);
    const std::vector<float> twos(200, 2.0f);
    std::vector<float> out;
    TrackSamplePlacer placer(1000);
    placer.place(-3, ones.data(), 100, out);     // slightly before 0: placed at 0
    placer.place(150, twos.data(), 100, out);    // a hole of 50 becomes silence
    placer.place(200, ones.data(), 100, out);    // overlaps 50: the first values stay
    ASSERT_EQ(out.size(), 300u);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[120], 0.0f);
    EXPECT_EQ(out[220], 2.0f);
    EXPECT_EQ(out[260], 1.0f);
    placer.place(950, twos.data(), 200, out);    // cut at the movie's end
    EXPECT_EQ(out.size(), 1000u);
    placer.place(1000, twos.data(), 10, out);    // past the end: nothing
    EXPECT_EQ(out.size(), 1000u);

    std::vector<float> none;
    TrackSamplePlacer empty(0);
    empty.place(-5, ones.data(), 10, none);
    EXPECT_TRUE(none.empty());
}

int makeTrackMovie(const QString& file, const QStringList& extra)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + extra + QStringList{file});
    return ffmpeg.waitForFinished(120000) ? ffmpeg.exitCode() : -1;
}

TEST(RecordingTrackAudioReader, TracksOnTheMovieClock)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("late.mov");
    // 4 s of video; a 1 kHz tone in track 0 from 0 s, silence in track 1 starting 2.5 s in.
    ASSERT_EQ(makeTrackMovie(movie, {"-f", "lavfi", "-i", "color=s=64x64:r=10:d=4", "-f", "lavfi", "-i",
                                     "sine=f=1000:d=4:r=48000", "-f", "lavfi", "-i", "sine=f=300:d=1.5:r=48000",
                                     "-filter_complex", "[2]adelay=2500:all=1[late]", "-map", "0", "-map", "1", "-map",
                                     "[late]", "-c:v", "libx264", "-c:a", "aac"}),
              0);
    vl::platform::LibavMediaSystem media;
    vl::recording::RecordingTrackAudioReader reader(media);
    EXPECT_EQ(reader.audioTrackCount(movie), 2);
    const auto tone = reader.samples(movie, 0);
    EXPECT_NEAR(double(tone.size()), 64000, 1600);
    double energy = 0;
    for (float v : tone)
        energy += double(v) * v;
    // lavfi's sine has an amplitude of 1/8: a mean square of 1/128.
    EXPECT_NEAR(energy / double(tone.size()), 1.0 / 128, 0.001);

    const auto late = reader.samples(movie, 1);
    ASSERT_GT(late.size(), 40000u);
    // The late track: silence (zeros) up to 2.5 s, then the tone.
    double before = 0;
    for (size_t i = 0; i < 39000; ++i)
        before = std::max(before, double(std::fabs(late[i])));
    EXPECT_LT(before, 0.01);
    double after = 0;
    for (size_t i = 41000; i < std::min<size_t>(late.size(), 50000); ++i)
        after = std::max(after, double(std::fabs(late[i])));
    EXPECT_GT(after, 0.1);

    try {
        reader.samples(movie, 2);
        ADD_FAILURE() << "read a third track";
    } catch (const vl::speech::RecordingTranscriptFailure& failure) {
        EXPECT_EQ(failure.kind(), vl::speech::RecordingTranscriptFailure::Kind::audioUnreadable);
    }
    vl::support::CancellationSource source;
    source.cancel();
    EXPECT_THROW(reader.samples(movie, 0, source.token()), vl::recording::RecordingTrackReadCancelled);
}

} // namespace
