// The libav movie player with a private PulseAudio server: the sound plays, the clock keeps real
// time through the sink's start, and playback stops at the end. A process of its own (the sound
// backend connects once per process).
#include "numbered_movie.h"

#include "common/test_support.h"
#include "platform/audio/linux/pulse_server_fixture.h"
#include "platform/media/linux/libav_movie_player.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using platform::MoviePlayer;
using reviewtesting::frameNumberIn;

TEST(ReviewPlayerSoundTest, WithASoundServerPlaybackKeepsRealTimeAndStopsAtTheEnd)
{
    VL_REQUIRE_PACKAGE(test::PulseServer::installed(), "pulseaudio pulseaudio-utils", "PulseAudio, the sound server,");
    test::PulseServer server;
    ASSERT_TRUE(server.start()) << "the private PulseAudio server did not start";
    QTemporaryDir folder;
    const QString movie = folder.filePath("numbered.mp4");
    ASSERT_TRUE(reviewtesting::makeNumberedMovie(movie, 12, 2));
    auto player = platform::makeLibavMoviePlayer();
    player->setViewSize(QSize(80, 48));
    QSignalSpy finished(player.get(), &MoviePlayer::loadFinished);
    player->load({movie, {}, {}});
    ASSERT_TRUE(test::waitUntil([&] { return !finished.isEmpty(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(finished.last().at(0).toBool());

    // Three seconds: the sink's position sits still at first, then leads.
    QElapsedTimer wall;
    player->seek(1.0);
    player->play();
    wall.start();
    test::waitUntil([&] { return wall.elapsed() >= 3000; }, std::chrono::seconds(6));
    const double beyond = player->position() - 1.0 - double(wall.elapsed()) / 1000.0;
    player->pause();
    EXPECT_NEAR(beyond, 0.0, 0.3);

    player->seek(10.5);
    player->play();
    ASSERT_TRUE(test::waitUntil([&] { return !player->isPlaying(); }, std::chrono::seconds(20)));
    EXPECT_DOUBLE_EQ(player->position(), player->duration());
    EXPECT_EQ(frameNumberIn(player->currentFrame()), 119);
}

} // namespace
} // namespace vl::recording
