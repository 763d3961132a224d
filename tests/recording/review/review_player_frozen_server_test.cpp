// The libav movie player with a sound server that stops answering: play, pause and closing the
// player return at once and the steady clock keeps the time, whatever the server does. A process
// of its own (the sound backend connects once per process, here to the frozen server).
#include "numbered_movie.h"

#include "common/test_support.h"
#include "platform/audio/linux/pulse_server_fixture.h"
#include "platform/media/linux/libav_movie_player.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <signal.h>

namespace vl::recording {
namespace {

using platform::MoviePlayer;

// Stops the server and resumes it when released, or after a deadline whatever happens: a player
// that waits for the server then fails the test instead of hanging it.
class FrozenServerWatch {
public:
    FrozenServerWatch(qint64 pid, std::chrono::seconds deadline) : m_pid(pid)
    {
        m_frozen = ::kill(pid_t(pid), SIGSTOP) == 0;
        m_thread = std::thread([this, deadline] {
            std::unique_lock lock(m_mutex);
            m_released.wait_for(lock, deadline, [this] { return m_release; });
            ::kill(pid_t(m_pid), SIGCONT);
        });
    }
    ~FrozenServerWatch() { release(); }
    bool frozen() const { return m_frozen; }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_released.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    qint64 m_pid;
    bool m_frozen = false;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    std::thread m_thread;
};

TEST(ReviewPlayerFrozenServerTest, ASoundServerThatStopsAnsweringNeverHoldsThePlayer)
{
    VL_REQUIRE_PACKAGE(test::PulseServer::installed(), "pulseaudio pulseaudio-utils", "PulseAudio, the sound server,");
    test::PulseServer server;
    ASSERT_TRUE(server.start()) << "the private PulseAudio server did not start";
    QTemporaryDir folder;
    const QString movie = folder.filePath("numbered.mp4");
    ASSERT_TRUE(reviewtesting::makeNumberedMovie(movie, 6, 1));
    auto player = platform::makeLibavMoviePlayer();
    player->setViewSize(QSize(80, 48));
    QSignalSpy finished(player.get(), &MoviePlayer::loadFinished);
    player->load({movie, {}, {}});
    ASSERT_TRUE(test::waitUntil([&] { return !finished.isEmpty(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(finished.last().at(0).toBool());

    FrozenServerWatch watch(server.server.processId(), std::chrono::seconds(15));
    ASSERT_TRUE(watch.frozen());
    QElapsedTimer wall;
    wall.start();
    player->play();
    EXPECT_LT(wall.elapsed(), 1000) << "play waited for the sound server";
    ASSERT_TRUE(player->isPlaying());
    ASSERT_TRUE(test::waitUntil([&] { return player->position() >= 2.0; }, std::chrono::seconds(6)));
    EXPECT_NEAR(player->position(), double(wall.elapsed()) / 1000.0, 0.3);

    QElapsedTimer call;
    call.start();
    player->pause();
    EXPECT_LT(call.elapsed(), 1000) << "pause waited for the sound server";
    player->seek(1.0);
    call.restart();
    player->play();
    EXPECT_LT(call.elapsed(), 1000) << "a second play waited for the sound server";
    ASSERT_TRUE(test::waitUntil([&] { return player->position() >= 1.5; }, std::chrono::seconds(6)));

    // The server answers again before the player closes: Qt's sound backend, asked for once per
    // process, must finish coming up against a live server, or it waits for good and holds this
    // process's exit.
    watch.release();
    call.restart();
    player.reset();
    EXPECT_LT(call.elapsed(), 4000) << "closing waited for the sound server";
}

} // namespace
} // namespace vl::recording
