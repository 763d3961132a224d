// The review playback over the simulated player in virtual time: which edits reach the player,
// the two clocks, seeks into cuts, blanks, stale loads, resuming, stop; and over the libav player
// and reader on a numbered movie: the edited picture and the filmstrip.
#include "numbered_movie.h"

#include "common/test_support.h"
#include "platform/media/linux/libav_frame_reader.h"
#include "platform/media/linux/libav_movie_player.h"
#include "platform/media/media_system.h"
#include "platform/media/simulated_movie_player.h"
#include "recording/edit/recording_frame_editor.h"
#include "recording/review/recording_review_playback.h"
#include "support/manual_scheduler.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using platform::SimulatedMoviePlayer;

RecordingVideo playbackVideo(const QString& file, double duration = 12)
{
    RecordingVideo video;
    video.file = file;
    video.pixelWidth = 160;
    video.pixelHeight = 96;
    video.duration = duration;
    return video;
}

class ReviewPlaybackTest : public ::testing::Test {
protected:
    ReviewPlaybackTest()
    {
        auto simulated = std::make_unique<SimulatedMoviePlayer>(scheduler, 12);
        player = simulated.get();
        playback = std::make_unique<RecordingReviewPlayback>(std::move(simulated), [](const QString&) {
            throw platform::MediaError(platform::MediaError::Kind::failed, "no reader in virtual time");
            return std::unique_ptr<platform::FrameReader>();
        });
    }
    void settle() { scheduler.advance(std::chrono::milliseconds(0)); }

    support::ManualScheduler scheduler;
    SimulatedMoviePlayer* player = nullptr;
    std::unique_ptr<RecordingReviewPlayback> playback;
    RecordingVideo video = playbackVideo("/takes/a/video-1.mov");
};

RecordingEdits cutEdits(QList<RecordingTimeRange> cuts, RecordingTimeRange trim = {0, 12}, int displays = 1)
{
    RecordingEdits edits(12, displays);
    edits.trim = trim;
    edits.cuts = cuts;
    return edits;
}

TEST_F(ReviewPlaybackTest, KeptRangesMapBetweenTheTwoClocks)
{
    // Kept 2-5 and 8-10.
    playback->show(video, 0, cutEdits({{5, 8}}, {2, 10}), true);
    settle();
    ASSERT_EQ(playback->kept(), (QList<RecordingTimeRange>{{2, 5}, {8, 10}}));
    ASSERT_EQ(player->loads().last().ranges, (QList<platform::MovieTimeRange>{{2, 5}, {8, 10}}));
    const struct {
        double playerTime;
        double recordingTime;
    } positions[] = {{0, 2}, {3.5, 8.5}, {5, 10}, {2.999, 4.999}};
    for (const auto& p : positions) {
        player->seek(p.playerTime);
        EXPECT_NEAR(playback->recordingTime(), p.recordingTime, 1e-9) << "player at " << p.playerTime;
    }
    const struct {
        double to;
        double playerTime;
        double recordingTime;
    } seeks[] = {{6, 3, 8}, {1, 0, 2}, {12, 5, 10}, {9, 4, 9}, {3, 1, 3}};
    for (const auto& s : seeks) {
        playback->seek(s.to);
        EXPECT_NEAR(player->seeks().last(), s.playerTime, 1e-9) << "seek to " << s.to;
        EXPECT_NEAR(playback->recordingTime(), s.recordingTime, 1e-9) << "seek to " << s.to;
    }
}

TEST_F(ReviewPlaybackTest, OnlyEditsThatChangeTheShownDisplayReachThePlayer)
{
    RecordingEdits blurElsewhere = cutEdits({{11.5, 12}}, {0, 11.5}, 2);
    blurElsewhere.trim = {0, 12};
    blurElsewhere.cuts.clear();
    blurElsewhere.addBlur(RecordingBlurStrength::high, 1, QRectF(0.1, 0.1, 0.2, 0.2));
    RecordingEdits cropped(12, 1);
    cropped.setCrop(QRectF(0, 0, 0.5, 1), RecordingCropAspect::free, 0);
    RecordingEdits cutOutsideTrim = cutEdits({{10, 11}}, {0, 10});
    const struct {
        const char* name;
        RecordingEdits edits;
        bool showsCrop;
        bool plain;
        bool filtered;
    } cases[] = {
        {"untouched", RecordingEdits(12, 1), true, true, false},
        {"a blur on another display", blurElsewhere, true, true, false},
        {"a crop shown", cropped, true, false, true},
        {"a crop under the crop tool", cropped, false, true, false},
        {"a trim", cutOutsideTrim, true, false, false},
    };
    EXPECT_FALSE(RecordingReviewPlayback::changesPlayback(blurElsewhere, 0, true));
    EXPECT_TRUE(RecordingReviewPlayback::changesPlayback(blurElsewhere, 1, true));
    EXPECT_TRUE(RecordingReviewPlayback::changesPlayback(cutEdits({{3, 4}}), 7, false)) << "an invalid display keeps the cut test";
    for (const auto& c : cases) {
        playback->show(video, 0, c.edits, c.showsCrop);
        settle();
        const platform::MoviePlayerItem& item = player->loads().last();
        EXPECT_EQ(item.ranges.isEmpty(), c.plain) << c.name;
        EXPECT_EQ(bool(item.frameFilter), c.filtered) << c.name;
    }
    const qsizetype loads = player->loads().size();
    playback->show(video, 0, cutOutsideTrim, true);
    EXPECT_EQ(player->loads().size(), loads) << "the same show changes nothing";
}

TEST_F(ReviewPlaybackTest, BlanksComeAndGo)
{
    QSignalSpy blanks(playback.get(), &RecordingReviewPlayback::blankChanged);
    playback->show(video, 0, cutEdits({{0, 12}}), true);
    EXPECT_EQ(playback->blank(), RecordingReviewPlayback::Blank::nothingKept);
    EXPECT_FALSE(player->hasItem());
    EXPECT_TRUE(playback->kept().isEmpty());
    playback->show(video, 0, cutEdits({{0, 11.95}}), true);
    EXPECT_EQ(playback->blank(), RecordingReviewPlayback::Blank::nothingKept) << "0.05 s is under 0.1 s";
    playback->show(video, 0, cutEdits({{0, 6}}), true);
    EXPECT_EQ(playback->blank(), std::nullopt);
    settle();
    EXPECT_EQ(playback->kept(), (QList<RecordingTimeRange>{{6, 12}}));

    player->failsLoads = true;
    playback->show(video, 0, cutEdits({{0, 5}}), true);
    settle();
    EXPECT_EQ(playback->blank(), RecordingReviewPlayback::Blank::cannotPlay);
    EXPECT_TRUE(playback->kept().isEmpty());
    EXPECT_GE(blanks.size(), 4);
}

TEST_F(ReviewPlaybackTest, OnlyTheLatestLoadCounts)
{
    player->holdsLoads = true;
    playback->show(video, 0, cutEdits({{0, 5}}), true);
    // While the first build is unfinished, the same call starts again.
    playback->show(video, 0, cutEdits({{0, 5}}), true);
    EXPECT_EQ(player->loads().size(), 1) << "the player holds an item already";
    playback->show(video, 0, cutEdits({{0, 8}}), true);
    player->finishLoads();
    EXPECT_EQ(playback->kept(), (QList<RecordingTimeRange>{{8, 12}}));
    EXPECT_EQ(playback->blank(), std::nullopt);
}

TEST_F(ReviewPlaybackTest, PositionsSurviveReloads)
{
    playback->show(video, 0, cutEdits({{2, 3}}), true);
    settle();
    playback->seek(7);
    EXPECT_DOUBLE_EQ(playback->recordingTime(), 7);
    // Removing the last edit reloads the plain file and comes back to 7.
    playback->show(video, 0, RecordingEdits(12, 1), true);
    settle();
    EXPECT_TRUE(player->loads().last().ranges.isEmpty());
    EXPECT_DOUBLE_EQ(playback->recordingTime(), 7);
    EXPECT_DOUBLE_EQ(player->position(), 7);
    // Another display without edits starts at 0; with edits it keeps the time.
    RecordingVideo second = playbackVideo("/takes/a/video-2.mov");
    playback->show(second, 1, std::nullopt, true);
    settle();
    EXPECT_DOUBLE_EQ(playback->recordingTime(), 0);
    playback->seek(4);
    RecordingEdits trimmed = cutEdits({}, {1, 11}, 2);
    playback->show(video, 0, trimmed, true);
    settle();
    EXPECT_DOUBLE_EQ(playback->recordingTime(), 4);
    EXPECT_DOUBLE_EQ(player->position(), 3);
}

TEST_F(ReviewPlaybackTest, PlayingFollowsTheClockAndRestartsAtTheEnd)
{
    playback->show(video, 0, cutEdits({{5, 8}}, {2, 10}), true);
    settle();
    QSignalSpy times(playback.get(), &RecordingReviewPlayback::recordingTimeChanged);
    playback->togglePlayback();
    EXPECT_TRUE(player->isPlaying());
    scheduler.advance(std::chrono::milliseconds(3300));
    EXPECT_NEAR(playback->recordingTime(), 8.3, 0.04);
    EXPECT_GE(times.size(), 90) << "30 updates a second";
    playback->togglePlayback();
    EXPECT_FALSE(player->isPlaying());
    player->seek(4.97);
    playback->togglePlayback();
    EXPECT_DOUBLE_EQ(player->seeks().last(), 0) << "within 0.05 s of the end play restarts";
    EXPECT_TRUE(player->isPlaying());
}

// The window comes up and the user presses Space before the movie has opened: it plays once open;
// pressed twice (or paused) it stays still; a movie that cannot open plays nothing later.
TEST_F(ReviewPlaybackTest, SpaceWhileTheMovieOpensCountsOnceItIsOpen)
{
    struct Case {
        const char* name;
        int presses;
        bool pausedAfter;
        bool plays;
    } cases[] = {{"one press", 1, false, true}, {"two presses", 2, false, false}, {"a press, then a pause", 1, true, false}};
    for (const Case& c : cases) {
        playback->stop();
        playback->show(video, 0, std::nullopt, true);
        ASSERT_TRUE(playback->isLoading()) << c.name;
        for (int i = 0; i < c.presses; ++i)
            playback->togglePlayback();
        if (c.pausedAfter)
            playback->pause();
        EXPECT_FALSE(player->isPlaying()) << c.name;
        settle();
        EXPECT_FALSE(playback->isLoading()) << c.name;
        EXPECT_EQ(player->isPlaying(), c.plays) << c.name;
        if (player->isPlaying())
            playback->togglePlayback();
    }
}

TEST_F(ReviewPlaybackTest, StopUnloadsButKeepsTheTime)
{
    playback->show(video, 0, std::nullopt, true);
    settle();
    playback->seek(6);
    playback->stop();
    EXPECT_DOUBLE_EQ(playback->recordingTime(), 6);
    EXPECT_FALSE(player->hasItem());
    EXPECT_TRUE(playback->kept().isEmpty());
    EXPECT_TRUE(playback->filmstrip().isEmpty());
    EXPECT_TRUE(playback->previewFrame().isNull());
    // Without kept ranges a seek moves only the time.
    playback->seek(-3);
    EXPECT_DOUBLE_EQ(playback->recordingTime(), 0);
}

TEST(ReviewPlaybackFilmstripTimesTest, MiddlesOfTwentyFourSlices)
{
    EXPECT_TRUE(RecordingReviewPlayback::filmstripTimes(0).isEmpty());
    EXPECT_TRUE(RecordingReviewPlayback::filmstripTimes(-1).isEmpty());
    const QList<double> times = RecordingReviewPlayback::filmstripTimes(10);
    ASSERT_EQ(times.size(), 24);
    EXPECT_NEAR(times[0], 0.208, 0.001);
    EXPECT_NEAR(times[1], 0.625, 0.001);
    EXPECT_NEAR(times[23], 9.792, 0.001);
}

// The edit of a frame the player scaled looks as the edited full frame scaled: the crop takes the
// same part, the blur's blocks cover the same places, at the scaled frame's pixels.
TEST(ReviewPlaybackFilterTest, TheEditOfAScaledFrameLooksAsTheScaledEditOfTheFullFrame)
{
    QImage full(640, 360, QImage::Format_RGB32);
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            full.setPixel(x, y, qRgb(x * 255 / 640, y * 255 / 360, ((x / 40 + y / 40) % 2) * 200));
    RecordingFrameEditor editor;
    editor.frameSize = full.size();
    editor.crop = QRect(80, 40, 480, 270);
    editor.blurs = {{QRect(160, 120, 240, 120), 40, {0, 10}}};
    platform::MoviePlayerItem item;
    RecordingReviewPlayback::setFrameFilter(item, editor);
    ASSERT_TRUE(item.frameFilter);
    EXPECT_EQ(item.filterShows, QRectF(0.125, 40.0 / 360, 0.75, 0.75));

    struct Case {
        const char* name;
        double scale;
        double time;
    } cases[] = {{"half size, blurred", 0.5, 1}, {"a quarter, blurred", 0.25, 5}, {"half size, after the blur", 0.5, 12},
                 {"full size", 1, 1}};
    for (const Case& c : cases) {
        const QSize size(int(640 * c.scale), int(360 * c.scale));
        const QImage expected = editor.apply(full, c.time).scaled(QSize(480, 270) * c.scale, Qt::IgnoreAspectRatio,
                                                                  Qt::SmoothTransformation);
        const QImage shown = item.frameFilter(full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), c.time);
        ASSERT_EQ(shown.size(), expected.size()) << c.name;
        double difference = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        EXPECT_LT(difference / (3.0 * shown.width() * shown.height()), 6.0) << c.name;
        // Inside the blur the picture is in blocks of the scaled block size.
        if (c.time < 10) {
            const int block = int(40 * c.scale);
            const QPoint corner((160 - 80) * c.scale, (120 - 40) * c.scale);
            EXPECT_EQ(shown.pixel(corner), shown.pixel(corner + QPoint(block - 1, block - 1))) << c.name;
        }
    }
    // A frame of another shape than the take's is shown as it is.
    const QImage square(200, 200, QImage::Format_RGB32);
    EXPECT_EQ(item.frameFilter(square, 1).size(), QSize(200, 200));
}

// ---- on a real movie ----------------------------------------------------------------------------

class ReviewPlaybackMovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(folder.filePath("no-server")));
        movie = folder.filePath("video-1.mp4");
        ASSERT_TRUE(reviewtesting::makeNumberedMovie(movie, 12, 1));
        playback = std::make_unique<RecordingReviewPlayback>(platform::makeLibavMoviePlayer(),
                                                             [](const QString& file) { return platform::openLibavFrameReader(file); });
        playback->player().setViewSize(QSize(160, 96));
    }
    // Does the action and waits until the player shows that number; the number shown at the end.
    int showsAfter(int number, const std::function<void()>& action)
    {
        action();
        const auto shown = [&] { return reviewtesting::frameNumberIn(playback->player().currentFrame()); };
        test::waitUntil([&] { return !playback->isLoading() && shown() == number; }, std::chrono::seconds(20));
        return shown();
    }

    QTemporaryDir folder;
    QString movie;
    std::unique_ptr<RecordingReviewPlayback> playback;
};

TEST_F(ReviewPlaybackMovieTest, ASeekIntoTheCutShowsTheNextKeptFrame)
{
    const RecordingVideo video = playbackVideo(movie);
    EXPECT_EQ(showsAfter(20, [&] { playback->show(video, 0, cutEdits({{5, 8}}, {2, 10}), true); }), 20);
    EXPECT_EQ(showsAfter(80, [&] { playback->seek(6); }), 80);
    EXPECT_DOUBLE_EQ(playback->recordingTime(), 8);
    EXPECT_EQ(showsAfter(42, [&] { playback->seek(4.25); }), 42);
}

TEST_F(ReviewPlaybackMovieTest, TheCropAndBlursOfTheShownDisplayAreInThePicture)
{
    const RecordingVideo video = playbackVideo(movie);
    RecordingEdits edits(12, 1);
    // The right half, with a blur over its lower half for the first four seconds.
    ASSERT_TRUE(edits.setCrop(QRectF(0.5, 0, 0.5, 1), RecordingCropAspect::free, 0));
    ASSERT_TRUE(edits.addBlur(RecordingBlurStrength::high, 0, QRectF(0, 0.5, 1, 0.5)).has_value());
    edits.moveBlurEdge(edits.displays[0].blurs[0].id, 0, RecordingBlurEnd::end, 4);
    playback->show(video, 0, edits, true);
    ASSERT_TRUE(test::waitUntil([&] { return playback->player().currentFrame().width() == 80; }, std::chrono::seconds(20)));
    const QImage picture = playback->player().currentFrame();
    EXPECT_EQ(double(picture.width()) / picture.height(), 80.0 / 96.0);
    // Under the crop tool the whole frame shows.
    EXPECT_EQ(showsAfter(0, [&] { playback->show(video, 0, edits, false); }), 0);
    EXPECT_EQ(playback->player().currentFrame().size(), QSize(160, 96));
    EXPECT_EQ(showsAfter(73, [&] { playback->seek(7.3); }), 73);
}

TEST_F(ReviewPlaybackMovieTest, FilmstripAndPreviewStillsOfTheRecordedFile)
{
    QSignalSpy strips(playback.get(), &RecordingReviewPlayback::filmstripChanged);
    playback->show(playbackVideo(movie), 0, std::nullopt, true);
    ASSERT_TRUE(test::waitUntil([&] { return playback->filmstrip().size() == 24; }, std::chrono::seconds(30)));
    const QList<double> times = RecordingReviewPlayback::filmstripTimes(12);
    for (int i = 0; i < 24; ++i) {
        const QImage& image = playback->filmstrip()[i];
        EXPECT_LE(image.width(), 240);
        EXPECT_LE(image.height(), 150);
        const double shown = reviewtesting::frameNumberIn(image) / 10.0;
        EXPECT_LE(shown, times[i] + 1e-9) << i;
        EXPECT_GE(shown, times[i] - 0.5) << i;
    }
    // Scrubbing: only the latest request's still stays.
    playback->requestPreviewFrame(3.0);
    playback->requestPreviewFrame(6.35);
    const auto preview = [&] { return reviewtesting::frameNumberIn(playback->previewFrame()); };
    ASSERT_TRUE(test::waitUntil([&] { return preview() >= 62 && preview() <= 63; }, std::chrono::seconds(20))) << preview();
    EXPECT_EQ(playback->previewFrame().size(), QSize(160, 96));
    playback->dropPreview();
    EXPECT_TRUE(playback->previewFrame().isNull());
}

} // namespace
} // namespace vl::recording
