// Recordings played to their end through Qt Multimedia against a private PulseAudio server, one
// after another, as a user plays one dictation after another: each end unloads the player.
#include "platform/audio/linux/media_audio_player.h"
#include "speech/playback/dictation_audio_player.h"

#include "common/test_support.h"
#include "platform/audio/linux/pulse_playback_fixture.h"

using namespace vl::platform;
using vl::test::waitUntil;

using PulsePlaybackTest = vl::test::PulsePlaybackFixture;

TEST_F(PulsePlaybackTest, RecordingsPlayedToTheirEndOneAfterAnother)
{
    vl::speech::DictationAudioPlayer player([] { return std::make_unique<MediaAudioPlayer>(); });
    for (int round = 0; round < 20; ++round) {
        player.togglePlayback(QStringLiteral("tone"), tone);
        ASSERT_TRUE(player.isPlaying()) << "round " << round << ": " << player.lastError().value_or(QString()).toStdString();
        ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, std::chrono::seconds(20))) << "round " << round;
        EXPECT_FALSE(player.activeEntry().has_value());
    }
}
