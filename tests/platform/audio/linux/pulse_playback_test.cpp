// Recordings played to their end through Qt Multimedia against a private PulseAudio server, one
// after another, as a user plays one dictation after another: each end unloads the player.
#include "platform/audio/audio_engine.h"
#include "platform/audio/linux/media_audio_player.h"
#include "platform/audio/wav_file_writer.h"
#include "speech/playback/dictation_audio_player.h"

#include "common/test_support.h"
#include "platform/audio/linux/pulse_server_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace vl::platform;
using vl::test::waitUntil;

namespace {

// A short tone: the sound server is still taking in its end when the player reports it.
QString toneFile(const QString& folder)
{
    const AudioFormat format{22050, 1, AudioSampleType::int16};
    const QString path = folder + QStringLiteral("/tone.wav");
    WavFileWriter writer(path, format);
    QByteArray samples;
    for (int i = 0; i < 22050 / 5; ++i) {
        const auto value = qint16(8000 * std::sin(i * 2 * M_PI * 440 / 22050));
        samples.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    writer.append(samples);
    writer.finish();
    return path;
}

} // namespace

TEST(PulsePlaybackTest, RecordingsPlayedToTheirEndOneAfterAnother)
{
    vl::test::PulseServer pulse;
    if (!pulse.start())
        GTEST_SKIP() << "pulseaudio could not start here";
    selectMediaBackend();
    QTemporaryDir folder;
    const QString tone = toneFile(folder.path());
    vl::speech::DictationAudioPlayer player([] { return std::make_unique<MediaAudioPlayer>(); });
    for (int round = 0; round < 20; ++round) {
        QSignalSpy ended(&player, &vl::speech::DictationAudioPlayer::isPlayingChanged);
        player.togglePlayback(QStringLiteral("tone"), tone);
        ASSERT_TRUE(player.isPlaying()) << "round " << round << ": " << player.lastError().value_or(QString()).toStdString();
        ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, std::chrono::seconds(20))) << "round " << round;
        EXPECT_FALSE(player.activeEntry().has_value());
    }
}
