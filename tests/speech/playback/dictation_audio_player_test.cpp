// The audio player of recordings and spoken translations over the simulated platform player.
#include "speech/playback/dictation_audio_player.h"

#include "platform/audio/simulated_audio_player.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vl::platform::SimulatedAudioPlayer;
using vl::speech::DictationAudioPlayer;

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
          })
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
    player.togglePlayback(QStringLiteral("a"), std::nullopt); // resumes, no file needed
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(made_count, 1);

    player.togglePlayback(QStringLiteral("b"), b); // another entry: a new player from the start
    EXPECT_EQ(made_count, 2);
    EXPECT_EQ(player.activeEntry(), QStringLiteral("b"));
    EXPECT_TRUE(player.isPlaying());

    last->finishPlayback();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.activeEntry(), QStringLiteral("b"));

    player.stop();
    EXPECT_FALSE(player.activeEntry());
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.progress(), 0);
    player.togglePlayback(QStringLiteral("c"), std::nullopt); // no file: nothing
    EXPECT_EQ(made_count, 2);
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

} // namespace
