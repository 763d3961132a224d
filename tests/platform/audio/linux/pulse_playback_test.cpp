// Recordings played to their end through Qt Multimedia against a private PulseAudio server, one
// after another, as a user plays one dictation after another: each end unloads the player.
#include "platform/audio/audio_engine.h"
#include "platform/audio/linux/media_audio_player.h"
#include "speech/playback/dictation_audio_player.h"

#include "common/test_support.h"
#include "platform/audio/linux/pulse_server_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::platform;
using vl::test::waitUntil;

TEST(PulsePlaybackTest, RecordingsPlayedToTheirEndOneAfterAnother)
{
    vl::test::PulseServer pulse;
    if (!pulse.start())
        GTEST_SKIP() << "pulseaudio could not start here";
    selectMediaBackend();
    QTemporaryDir folder;
    const QString tone = vl::test::toneFile(folder.path());
    vl::speech::DictationAudioPlayer player([] { return std::make_unique<MediaAudioPlayer>(); });
    for (int round = 0; round < 20; ++round) {
        player.togglePlayback(QStringLiteral("tone"), tone);
        ASSERT_TRUE(player.isPlaying()) << "round " << round << ": " << player.lastError().value_or(QString()).toStdString();
        ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, std::chrono::seconds(20))) << "round " << round;
        EXPECT_FALSE(player.activeEntry().has_value());
    }
}
