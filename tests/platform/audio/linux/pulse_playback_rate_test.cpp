// A recording played faster and set back to its own pace plays on to its end: the player's own
// clock for an end the sound output never reports counts the rest of the file at the new rate,
// not at the rate it was started with, so the recording is not cut off as "finished" while it
// still plays.
#include "platform/audio/linux/media_audio_player.h"
#include "platform/audio/wav_file_writer.h"
#include "support/log.h"

#include "common/test_support.h"
#include "platform/audio/linux/pulse_playback_fixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <atomic>
#include <cmath>
#include <memory>

using namespace vl::platform;
using vl::test::waitUntil;

namespace {

// Twelve seconds of a quiet 330 Hz tone: at twice the pace the end clock would allow six seconds
// and its margin, well short of the rest of the file at the normal pace.
constexpr double kRateTestSeconds = 12;

QString rateTestRecording(const QString& folder)
{
    const AudioFormat format{22050, 1, AudioSampleType::int16};
    const QString path = folder + QStringLiteral("/twelve-seconds.wav");
    WavFileWriter writer(path, format);
    QByteArray samples;
    for (int i = 0; i < int(22050 * kRateTestSeconds); ++i) {
        const auto value = qint16(3000 * std::sin(i * 2 * M_PI * 330 / 22050));
        samples.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    writer.append(samples);
    writer.finish();
    return path;
}

// Whether the player ever gave up waiting for the output to report the end.
class RateTestEndWatch final : public vl::support::LogSink {
public:
    void write(const vl::support::LogRecord& record) override
    {
        if (record.message.startsWith(QStringLiteral("playback end not reported")))
            gaveUp = true;
    }
    std::atomic<bool> gaveUp{false};
};

} // namespace

using PulsePlaybackRateTest = vl::test::PulsePlaybackFixture;

TEST_F(PulsePlaybackRateTest, ARecordingSetBackToItsOwnPacePlaysToItsEnd)
{
    MediaAudioPlayer player;
    QSignalSpy finished(&player, &AudioFilePlayer::finished);
    QSignalSpy failed(&player, &AudioFilePlayer::failed);
    const auto watch = std::make_shared<RateTestEndWatch>();
    vl::support::Log::addSink(watch);

    ASSERT_TRUE(player.open(rateTestRecording(folder.path())));
    player.setRate(2);
    ASSERT_TRUE(player.play());
    // Once the sound has started, the user sets the pace back.
    ASSERT_TRUE(waitUntil([&] { return player.position() >= 0.5; }, std::chrono::seconds(20)))
        << "the recording never started playing";
    const double setBackAt = player.position();
    QElapsedTimer sinceSetBack;
    sinceSetBack.start();
    player.setRate(1);

    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, std::chrono::seconds(40))) << "the recording never ended";
    const double played = double(sinceSetBack.elapsed()) / 1000;
    vl::support::Log::removeSink(watch);
    // The rest of the file takes its own length at the normal pace; the output's buffer may let
    // the player report the end a little before the last sample sounds.
    const double rest = kRateTestSeconds - setBackAt;
    EXPECT_GE(played, rest - 1) << "ended " << played << " s after the pace was set back at " << setBackAt
                                << " s, with " << rest << " s of the recording left";
    EXPECT_FALSE(watch->gaveUp) << "the player cut the recording off as played out";
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(failed.isEmpty());
}
