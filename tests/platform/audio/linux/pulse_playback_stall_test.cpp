// A recording whose sound output stops taking its samples still ends: the player does not stay
// playing for good, and plays the next recording to its end once the output takes them again.
#include "platform/audio/linux/media_audio_player.h"
#include "support/log.h"

#include "common/test_support.h"
#include "platform/audio/linux/pulse_playback_fixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <csignal>
#include <memory>

using namespace vl::platform;
using vl::test::waitUntil;

namespace {

// Holds the sound server still, as a machine too busy to run it does, until the player says it
// gave up waiting for the end: from then on the server runs again, so that the player's stop is
// answered.
class HeldServer final : public vl::support::LogSink {
public:
    explicit HeldServer(qint64 pid) : m_pid(pid) {}
    ~HeldServer() override { release(); }

    void hold()
    {
        m_held = ::kill(pid_t(m_pid), SIGSTOP) == 0;
    }
    void release()
    {
        if (m_held)
            ::kill(pid_t(m_pid), SIGCONT);
        m_held = false;
    }
    bool heldUntilGivenUp() const { return m_gaveUp; }

    void write(const vl::support::LogRecord& record) override
    {
        if (!record.message.startsWith(QStringLiteral("playback end not reported")))
            return;
        m_gaveUp = m_held;
        release();
    }

private:
    qint64 m_pid;
    bool m_held = false;
    bool m_gaveUp = false;
};

} // namespace

using PulsePlaybackStallTest = vl::test::PulsePlaybackFixture;

TEST_F(PulsePlaybackStallTest, ARecordingTheSoundOutputStopsTakingStillEndsAndTheNextPlaysThrough)
{
    MediaAudioPlayer player;
    QSignalSpy finished(&player, &AudioFilePlayer::finished);
    QSignalSpy failed(&player, &AudioFilePlayer::failed);
    const auto server = std::make_shared<HeldServer>(pulse.server.processId());
    vl::support::Log::addSink(server);

    ASSERT_TRUE(player.open(tone));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(player.play());
    server->hold();
    // A fifth of a second of sound, the margin for the output, and room for a loaded machine.
    const bool ended = waitUntil([&] { return !player.isPlaying(); }, std::chrono::seconds(15));
    server->release();
    ASSERT_TRUE(ended) << "still playing after " << clock.elapsed() << " ms with the output taking nothing";
    EXPECT_TRUE(server->heldUntilGivenUp()) << "the recording ended while the output took nothing";
    EXPECT_EQ(finished.size(), 1);
    EXPECT_TRUE(failed.isEmpty());

    // The output takes samples again: the next play is an ordinary one, to its end.
    ASSERT_TRUE(player.open(tone));
    ASSERT_TRUE(player.play());
    ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, std::chrono::seconds(20)));
    EXPECT_EQ(finished.size(), 2);
    EXPECT_TRUE(failed.isEmpty());
    vl::support::Log::removeSink(server);
}
