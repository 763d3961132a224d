// The libav movie player on movies whose frames show their number: frame-exact seeks, kept ranges
// played end to end without a cut frame, the frame filter, the end of playback, and the clock with
// and without a sound server.
#include "numbered_movie.h"

#include "common/test_support.h"
#include "platform/media/linux/libav_movie_player.h"


#include <QElapsedTimer>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using platform::MoviePlayer;
using platform::MoviePlayerItem;
using platform::MovieTimeRange;
using reviewtesting::frameNumberIn;
using reviewtesting::makeNumberedMovie;

class ReviewMoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // No sound server: a socket that is not there (the sound backend connects once per process).
        qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(folder.filePath("no-server")));
        movie = folder.filePath("numbered.mp4");
        ASSERT_TRUE(makeNumberedMovie(movie, 12, 2));
        player = platform::makeLibavMoviePlayer();
        player->setViewSize(QSize(80, 48));
    }

    bool load(MoviePlayerItem item)
    {
        QSignalSpy finished(player.get(), &MoviePlayer::loadFinished);
        player->load(item);
        return test::waitUntil([&] { return !finished.isEmpty(); }, std::chrono::seconds(20)) && finished.last().at(0).toBool();
    }

    // Seeks and waits for the picture of that seek.
    int numberAfterSeek(double seconds)
    {
        QSignalSpy frames(player.get(), &MoviePlayer::frameChanged);
        player->seek(seconds);
        if (!test::waitUntil([&] { return !frames.isEmpty(); }, std::chrono::seconds(20)))
            return -2;
        return frameNumberIn(player->currentFrame());
    }

    QTemporaryDir folder;
    QString movie;
    std::unique_ptr<MoviePlayer> player;
};

TEST_F(ReviewMoviePlayerTest, SeeksShowTheLatestFrameAtOrBeforeTheTime)
{
    ASSERT_TRUE(load({movie, {}, {}}));
    EXPECT_NEAR(player->duration(), 12.0, 0.05);
    ASSERT_TRUE(test::waitUntil([&] { return !player->currentFrame().isNull(); }, std::chrono::seconds(20)));
    EXPECT_EQ(frameNumberIn(player->currentFrame()), 0);
    EXPECT_EQ(player->currentFrame().size(), QSize(80, 48));
    const struct {
        double time;
        int number;
    } cases[] = {{3.45, 34}, {3.5, 35}, {7.0, 70}, {11.99, 119}, {1.05, 10}, {0.0, 0}, {9.999, 99}, {5.0, 50}};
    for (const auto& c : cases)
        EXPECT_EQ(numberAfterSeek(c.time), c.number) << "at " << c.time;
}

TEST_F(ReviewMoviePlayerTest, KeptRangesPlayEndToEndWithoutACutFrame)
{
    ASSERT_TRUE(load({movie, {{2, 5}, {8, 10}}, {}}));
    EXPECT_NEAR(player->duration(), 5.0, 1e-6);
    // Played time 3 lies at 8 s of the movie, 2.95 at 4.95 s.
    EXPECT_EQ(numberAfterSeek(3.0), 80);
    EXPECT_EQ(numberAfterSeek(2.95), 49);
    EXPECT_EQ(numberAfterSeek(0.0), 20);

    QList<int> shown;
    QObject::connect(player.get(), &MoviePlayer::frameChanged, [&] { shown.append(frameNumberIn(player->currentFrame())); });
    QSignalSpy playing(player.get(), &MoviePlayer::playingChanged);
    player->seek(2.2);
    player->play();
    ASSERT_TRUE(player->isPlaying());
    ASSERT_TRUE(test::waitUntil([&] { return !player->isPlaying(); }, std::chrono::seconds(30)));
    EXPECT_DOUBLE_EQ(player->position(), 5.0);
    // A player that fell behind brings up the end's picture with a seek once it stopped.
    EXPECT_TRUE(test::waitUntil([&] { return !shown.isEmpty() && shown.last() == 99; }, std::chrono::seconds(20)));
    ASSERT_GE(shown.size(), 2);
    for (int number : shown)
        EXPECT_TRUE((number >= 20 && number < 50) || (number >= 80 && number < 100)) << number << " is cut";
    // Which pictures of each range show depends on how often the main thread gets to run (a late
    // tick shows the latest picture due, skipping the ones before it); that each range plays, and
    // that the end shows the last picture, does not. Where the cut lands is held by the seeks above.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int n) { return n >= 20 && n < 50; })) << "the first range";
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int n) { return n >= 80 && n < 99; })) << "the second range";
    // Shown in order: the numbers only grow.
    for (int i = 1; i < shown.size(); ++i)
        EXPECT_LE(shown[i - 1], shown[i]);
}

TEST_F(ReviewMoviePlayerTest, ADecoderThatFallsBehindStillEndsOnTheLastPicture)
{
    // Each picture takes 0.15 s to make where the movie shows one each 0.1 s, as on a busy machine:
    // the clock reaches the end before the last pictures are made.
    MoviePlayerItem item{movie, {}, [](const QImage& frame, double) {
                             QThread::msleep(150);
                             return frame;
                         }};
    ASSERT_TRUE(load(item));
    EXPECT_EQ(numberAfterSeek(10.5), 105);
    player->play();
    ASSERT_TRUE(test::waitUntil([&] { return !player->isPlaying(); }, std::chrono::seconds(30)));
    EXPECT_DOUBLE_EQ(player->position(), player->duration());
    EXPECT_TRUE(test::waitUntil([&] { return frameNumberIn(player->currentFrame()) == 119; }, std::chrono::seconds(20)))
        << "the end shows picture " << frameNumberIn(player->currentFrame());
}

TEST_F(ReviewMoviePlayerTest, TheFrameFilterSeesTheWholeFrameAtTheSizeItsPartIsShownAt)
{
    // The movie is 160 × 96, the view 80 × 48.
    struct Case {
        const char* name;
        QRectF shows;
        QSize given;
    } cases[] = {
        {"the left half: the frame at half size", QRectF(0, 0, 0.5, 1), QSize(80, 48)},
        {"a quarter of each side: the movie's own size, never more", QRectF(0.25, 0.25, 0.25, 0.25), QSize(160, 96)},
        {"a wide strip: its width sets the size", QRectF(0, 0.4, 1, 0.2), QSize(80, 48)},
    };
    for (const Case& c : cases) {
        QList<double> times;
        QList<QSize> sizes;
        MoviePlayerItem item{movie, {{6, 9}}, [&times, &sizes](const QImage& frame, double t) {
                                 times.append(t);
                                 sizes.append(frame.size());
                                 // The left half only, as a crop would.
                                 return frame.copy(0, 0, frame.width() / 2, frame.height());
                             }};
        item.filterShows = c.shows;
        ASSERT_TRUE(load(item)) << c.name;
        EXPECT_EQ(numberAfterSeek(1.55), 75) << c.name;
        EXPECT_EQ(player->currentFrame().size(), QSize(80, 96).scaled(QSize(80, 48), Qt::KeepAspectRatio)) << c.name;
        ASSERT_FALSE(times.isEmpty()) << c.name;
        EXPECT_NEAR(times.last(), 7.55, 1e-9) << c.name;
        EXPECT_EQ(sizes.last(), c.given) << c.name;
    }
}

TEST_F(ReviewMoviePlayerTest, AFileWithoutPicturesFailsItsLoad)
{
    const QString text = folder.filePath("not-a-movie.mp4");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no movie here");
    file.close();
    EXPECT_FALSE(load({text, {}, {}}));
    EXPECT_FALSE(player->hasItem());
    player->play();
    EXPECT_FALSE(player->isPlaying());
}

// Plays two seconds and gives how far the clock went in them beyond real time. Both are read as
// the player tells of a new position: a loaded machine that leaves this thread waiting between
// the player's last turn and the look at the wall would count the wait against the player.
double playedBeyondRealTime(MoviePlayer& player)
{
    QElapsedTimer wall;
    player.seek(1.0);
    double moved = 0;
    double real = 0;
    QObject told;
    QObject::connect(&player, &MoviePlayer::positionChanged, &told, [&] {
        moved = player.position() - 1.0;
        real = double(wall.elapsed()) / 1000.0;
    });
    player.play();
    wall.start();
    test::waitUntil([&] { return real >= 2.0; }, std::chrono::seconds(10));
    player.pause();
    return moved - real;
}

TEST_F(ReviewMoviePlayerTest, WithoutASoundServerTheSteadyClockRuns)
{
    // Starting the sound fails and the steady clock runs alone.
    ASSERT_TRUE(load({movie, {}, {}}));
    EXPECT_NEAR(playedBeyondRealTime(*player), 0.0, 0.25);
}

} // namespace
} // namespace vl::recording
