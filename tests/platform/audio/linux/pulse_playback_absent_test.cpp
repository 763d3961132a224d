// A recording played where no sound server answers (none runs, or the session names one that is
// gone): nothing plays, the player says the recording could not be played, and the program goes on.
#include "platform/audio/audio_engine.h"
#include "platform/audio/linux/media_audio_player.h"
#include "speech/playback/dictation_audio_player.h"

#include "common/test_support.h"
#include "platform/audio/linux/pulse_server_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::platform;

TEST(PulsePlaybackAbsentTest, WithoutASoundServerNothingPlays)
{
    QTemporaryDir folder;
    qputenv("PULSE_SERVER", ("unix:" + folder.filePath(QStringLiteral("gone/pulse.sock"))).toUtf8());
    selectMediaBackend();
    const QString tone = vl::test::toneFile(folder.path());
    vl::speech::DictationAudioPlayer player([] { return std::make_unique<MediaAudioPlayer>(); });
    for (int attempt = 0; attempt < 2; ++attempt) {
        player.togglePlayback(QStringLiteral("tone"), tone);
        EXPECT_FALSE(player.isPlaying()) << attempt;
        EXPECT_EQ(player.lastError(), vl::speech::DictationAudioPlayer::unplayableMessage()) << attempt;
    }
}
