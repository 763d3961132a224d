// The audio player of recordings and spoken translations over the simulated platform player.
#include "speech/playback/dictation_audio_player.h"

#include "platform/audio/simulated_audio_player.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vl::platform::SimulatedAudioPlayer;
using vl::speech::DictationAudioPlayer;
using namespace std::chrono_literals;

class DictationAudioPlayerTest : public ::testing::Test {
protected:
    DictationAudioPlayerTest()
        : player([this] {
              auto made = std::make_unique<SimulatedAudioPlayer>();
              made->refusesToPlay = refusesToPlay;
              made->refusesToOpen = refusesToOpen;
              last = made.get();
              ++made_count;
              return made;
          },
          nullptr, &scheduler)
    {
    }

    QString file(const QString& name)
    {
        const QString path = folder.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
        return path;
    }

    vl::support::ManualScheduler scheduler;
    QTemporaryDir folder;
    bool refusesToPlay = false;
    bool refusesToOpen = false;
    SimulatedAudioPlayer* last = nullptr;
    int made_count = 0;
    DictationAudioPlayer player;
};

TEST_F(DictationAudioPlayerTest, TogglesTheActiveEntryAndSwitchesToANewOne)
{
    EXPECT_EQ(player.playbackRate(), 1);
    player.setPlaybackRate(1.5);
    const QString a = file(QStringLiteral("a.wav"));
    const QString b = file(QStringLiteral("b.wav"));
    player.togglePlayback(QStringLiteral("a"), a);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.activeEntry(), QStringLiteral("a"));
    EXPECT_EQ(last->openedPath(), a);
    EXPECT_EQ(last->rate(), 1.5);

    player.togglePlayback(QStringLiteral("a"), a); // pauses
    EXPECT_FALSE(player.isPlaying());
    player.togglePlayback(QStringLiteral("a"), std::nullopt); // no file: nothing, not even a resume
    EXPECT_FALSE(player.isPlaying());
    player.togglePlayback(QStringLiteral("a"), a); // resumes the same player
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(made_count, 1);

    player.togglePlayback(QStringLiteral("b"), b); // another entry: a new player from the start
    EXPECT_EQ(made_count, 2);
    EXPECT_EQ(player.activeEntry(), QStringLiteral("b"));
    EXPECT_TRUE(player.isPlaying());

    last->finishPlayback();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.activeEntry());

    player.stop();
    EXPECT_FALSE(player.activeEntry());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.progress(), 0);
    player.togglePlayback(QStringLiteral("c"), std::nullopt); // no file: nothing
    EXPECT_EQ(made_count, 2);
}

// The end and a failure come as the platform player's own reports, and a media backend goes on
// using itself after it has made them: the player outlives each report and goes afterwards.
TEST_F(DictationAudioPlayerTest, ThePlatformPlayerOutlivesItsOwnReportOfTheEnd)
{
    for (const bool fails : {false, true}) {
        player.togglePlayback(QStringLiteral("a"), file(QStringLiteral("a.wav")));
        ASSERT_NE(last, nullptr);
        QPointer<vl::platform::AudioFilePlayer> reporting(last);
        bool aliveAfterReport = false;
        const auto afterReport = [&] { aliveAfterReport = !reporting.isNull(); };
        QObject::connect(last, &vl::platform::AudioFilePlayer::finished, last, afterReport);
        QObject::connect(last, &vl::platform::AudioFilePlayer::failed, last, afterReport);
        if (fails)
            last->failPlayback();
        else
            last->finishPlayback();
        EXPECT_FALSE(player.isPlaying()) << fails;
        EXPECT_FALSE(player.activeEntry()) << fails;
        EXPECT_TRUE(aliveAfterReport) << (fails ? "failed" : "finished") << ": the player went during its own report";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(reporting.isNull()) << fails << ": the finished player stays";
    }
}

TEST_F(DictationAudioPlayerTest, FilesThatCannotPlaySetTheLastError)
{
    const struct {
        bool refusesToOpen;
        bool refusesToPlay;
        bool missingFile;
    } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        refusesToOpen = c.refusesToOpen;
        refusesToPlay = c.refusesToPlay;
        player.stop();
        const QString path = c.missingFile ? folder.filePath(QStringLiteral("gone.wav")) : file(QStringLiteral("x.wav"));
        player.togglePlayback(QStringLiteral("x"), path);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.lastError(), DictationAudioPlayer::unplayableMessage());
    }
    refusesToOpen = refusesToPlay = false;
    player.togglePlayback(QStringLiteral("y"), file(QStringLiteral("y.wav")));
    EXPECT_FALSE(player.lastError());
    last->failPlayback(); // breaks off later
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.lastError(), DictationAudioPlayer::unplayableMessage());
}

TEST_F(DictationAudioPlayerTest, TakesOnlyTheTransportRates)
{
    const QString a = file(QStringLiteral("a.wav"));
    player.togglePlayback(QStringLiteral("a"), a);
    const struct {
        float rate;
        float expected;
    } cases[] = {{1.75f, 1.0f}, {3.0f, 1.0f}, {0.0f, 1.0f}, {1.5f, 1.5f}, {0.5f, 0.5f}, {2.0f, 2.0f}, {1.75f, 2.0f}};
    for (const auto& c : cases) {
        player.setPlaybackRate(c.rate);
        EXPECT_EQ(player.playbackRate(), c.expected) << c.rate;
        EXPECT_EQ(last->rate(), c.expected) << c.rate;
    }
    player.setPlaybackRate(1.5f);
    player.togglePlayback(QStringLiteral("b"), file(QStringLiteral("b.wav"))); // the next playback too
    EXPECT_EQ(last->rate(), 1.5);
}

TEST_F(DictationAudioPlayerTest, SamplesProgressAndNoticesTheEndWithinATenthOfASecond)
{
    const QString a = file(QStringLiteral("a.wav"));
    player.togglePlayback(QStringLiteral("a"), a);
    last->setDuration(10);
    last->setPosition(2.5);
    EXPECT_EQ(player.progress(), 0);
    scheduler.advance(100ms);
    EXPECT_DOUBLE_EQ(player.progress(), 0.25);
    EXPECT_DOUBLE_EQ(player.entryProgress(QStringLiteral("a")), 0.25);
    EXPECT_EQ(player.entryProgress(QStringLiteral("b")), 0);

    player.togglePlayback(QStringLiteral("a"), a); // paused: no timer, progress kept
    EXPECT_FALSE(player.hasProgressTimer());
    EXPECT_DOUBLE_EQ(player.entryProgress(QStringLiteral("a")), 0.25);
    player.togglePlayback(QStringLiteral("a"), a);
    EXPECT_TRUE(player.hasProgressTimer());

    // The platform player stops by itself at the end of the file (no finished report).
    last->setPosition(10.4);
    last->pause();
    scheduler.advance(100ms);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.activeEntry());
    EXPECT_EQ(player.progress(), 0);
    EXPECT_FALSE(player.hasProgressTimer());
}

TEST_F(DictationAudioPlayerTest, AnotherEntryStartsFromItsBeginningAndStopWhenIdleNotifiesNothing)
{
    player.togglePlayback(QStringLiteral("a"), file(QStringLiteral("a.wav")));
    last->setDuration(4);
    last->setPosition(2);
    scheduler.advance(100ms);
    player.togglePlayback(QStringLiteral("b"), file(QStringLiteral("b.wav")));
    EXPECT_EQ(player.entryProgress(QStringLiteral("a")), 0);
    EXPECT_EQ(player.progress(), 0);
    EXPECT_EQ(last->position(), 0);

    // Toggling without a file leaves the playing entry alone.
    player.togglePlayback(QStringLiteral("c"), std::nullopt);
    EXPECT_EQ(player.activeEntry(), QStringLiteral("b"));
    EXPECT_TRUE(player.isPlaying());

    player.stop();
    QSignalSpy active(&player, &DictationAudioPlayer::activeEntryChanged);
    QSignalSpy playing(&player, &DictationAudioPlayer::isPlayingChanged);
    QSignalSpy progress(&player, &DictationAudioPlayer::progressChanged);
    player.stop();
    EXPECT_EQ(active.count() + playing.count() + progress.count(), 0);
}

} // namespace
