#include "common/await_task.h"
#include "platform/capture/simulated_capture_system.h"
#include "platform/media/linux/libav_media_system.h"
#include "recording/engine/scan/screen_scan.h"
#include "recording/engine/writing/recording_movie_writer.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

using vl::recording::ScreenFeaturePrint;
using vl::recording::ScreenScan;
using vl::recording::ScreenScanError;

ScreenScan::Sample scanSample(qint64 ms, int grey)
{
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(QColor(grey, grey, grey));
    return {ms, ScreenFeaturePrint::of(image)};
}

TEST(ScreenScan, ChangesBetweenConsecutiveSamplesAndNearestSample)
{
    const QList<ScreenScan::Sample> samples{scanSample(0, 10), scanSample(500, 10), scanSample(1000, 200),
                                           scanSample(1500, 200), scanSample(2000, 10)};
    const ScreenScan scan = ScreenScan::build({samples, {}, {scanSample(0, 50)}}, {2000, 900, 300}, 0.1);
    EXPECT_EQ(scan.ends, (QList<qint64>{2000, 0, 300}));
    EXPECT_EQ(scan.changes, (QList<QList<qint64>>{{1000, 2000}, {}, {}}));

    EXPECT_EQ(ScreenScan::nearestSample(250, samples)->milliseconds, 0) << "halfway: the earlier";
    EXPECT_EQ(ScreenScan::nearestSample(260, samples)->milliseconds, 500);
    EXPECT_EQ(ScreenScan::nearestSample(-40, samples)->milliseconds, 0);
    EXPECT_EQ(ScreenScan::nearestSample(99999, samples)->milliseconds, 2000);
    EXPECT_EQ(ScreenScan::nearestSample(5, {}), nullptr);
}

TEST(ScreenScan, ChangedFromAgreesWithTheDistanceAtEveryThreshold)
{
    // Prints with 0, 1, 230, 231 and all cells changed, set against thresholds at and around each
    // share (a share exactly at the threshold counts as a change), and prints that cannot be
    // compared.
    const int cells = ScreenFeaturePrint::columns * ScreenFeaturePrint::rows;
    ScreenFeaturePrint still;
    still.cells.fill(0.5f, cells);
    for (const int changed : {0, 1, 230, 231, cells}) {
        ScreenFeaturePrint other = still;
        for (int i = 0; i < changed; ++i)
            other.cells[(i * 7) % cells] = 0.9f;
        const double share = double(changed) / double(cells);
        for (const double threshold : {0.0, share - 1e-9, share, share + 1e-9, 0.1, 1.0, 1.5, -1.0,
                                       std::numeric_limits<double>::quiet_NaN()}) {
            const double distance = still.distance(other);
            EXPECT_EQ(still.changedFrom(other, threshold), distance >= threshold) << changed << " at " << threshold;
            EXPECT_EQ(other.changedFrom(still, threshold), distance >= threshold) << changed << " at " << threshold;
        }
    }
    ScreenFeaturePrint empty;
    EXPECT_TRUE(still.changedFrom(empty, 0.1));
    EXPECT_TRUE(empty.changedFrom(empty, 0.1));
    ScreenFeaturePrint shorter;
    shorter.cells.fill(0.5f, cells - 1);
    EXPECT_TRUE(still.changedFrom(shorter, 2.0)) << "prints that cannot be compared always differ";
}

TEST(ScreenScan, PrintsIgnoreTypingAndSeeAWindowSwitch)
{
    const QSize size(1280, 720);
    const QImage before = vl::platform::SimulatedCaptureSystem::generatedDesktop(size, 0);
    QImage typed = before;
    {
        QPainter painter(&typed);
        painter.setPen(Qt::black);
        painter.setFont(QFont("DejaVu Sans", 14));
        painter.drawText(QPointF(120, 420), "Typing a few words into the note");
    }
    const QImage after = vl::platform::SimulatedCaptureSystem::generatedDesktop(size, 1);
    const auto print = [](const QImage& image) { return ScreenFeaturePrint::of(image.scaled(360, 203)); };
    EXPECT_LT(print(before).distance(print(typed)), ScreenScan::defaultThreshold);
    EXPECT_GE(print(before).distance(print(after)), ScreenScan::defaultThreshold);
    EXPECT_EQ(print(before).distance(print(before)), 0.0);
}

// A movie of the generated desktop whose scene changes at `changeAt` seconds.
QString scanMovie(const QTemporaryDir& dir, const QString& name, double seconds, double changeAt)
{
    vl::platform::LibavMediaSystem media;
    vl::recording::RecordingMovieWriterSettings settings;
    settings.file = dir.filePath(name);
    settings.pixelWidth = 640;
    settings.pixelHeight = 360;
    settings.waitsForTheEncoder = true;
    auto writer = vl::recording::makeMovieWriter(media, settings, [] {});
    const QImage a = vl::platform::SimulatedCaptureSystem::generatedDesktop({640, 360}, 0);
    const QImage b = vl::platform::SimulatedCaptureSystem::generatedDesktop({640, 360}, 1);
    for (int i = 0; i < int(seconds * 30); ++i)
        writer->appendVideo({i / 30.0 < changeAt ? a : b, 10.0 + i / 30.0});
    vl::test::awaitTask(writer->finish(10.0 + seconds));
    return settings.file;
}

TEST(ScreenScan, ScansMoviesForTheirSceneChanges)
{
    QTemporaryDir dir;
    const QString movie = scanMovie(dir, "video-2.mov", 4.0, 2.0);
    QFile junk(dir.filePath("video-1.mov"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a movie");
    junk.close();
    vl::platform::LibavMediaSystem media;
    const ScreenScan scan = ScreenScan::scan(media, {junk.fileName(), movie});
    ASSERT_EQ(scan.displays.size(), 2);
    EXPECT_TRUE(scan.displays[0].isEmpty());
    EXPECT_EQ(scan.ends[0], 0);
    EXPECT_NEAR(double(scan.ends[1]), 4000, 50);
    EXPECT_EQ(scan.displays[1].size(), 8);
    ASSERT_EQ(scan.changes[1].size(), 1);
    EXPECT_NEAR(double(scan.changes[1][0]), 2000, 40);

    try {
        ScreenScan::scan(media, {});
        ADD_FAILURE() << "scanned nothing";
    } catch (const ScreenScanError& error) {
        EXPECT_EQ(error.kind(), ScreenScanError::Kind::noFrameRead);
    }
    vl::support::CancellationSource source;
    source.cancel();
    EXPECT_THROW(ScreenScan::scan(media, {movie}, source.token()), ScreenScanError);
}

} // namespace

namespace {

TEST(ScreenScan, AStillStretchWithoutFramesDoesNotEndTheSampling)
{
    // Red, with no frame between 0.1 and 1.4 s (a screen that stood still), then blue from 2 s.
    QTemporaryDir dir;
    const QString movie = dir.filePath("gap.mov");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=red:s=160x120:r=10:d=2",
                            "-f", "lavfi", "-i", "color=c=blue:s=160x120:r=10:d=2", "-filter_complex",
                            "[0][1]concat=n=2:v=1:a=0,select='not(between(t,0.1,1.4))',format=yuv420p", "-fps_mode",
                            "vfr", "-c:v", "libx264", "-g", "10", movie});
    ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    vl::platform::LibavMediaSystem media;
    const auto video = vl::recording::ScreenScan::sampleVideo(media, movie);
    ASSERT_FALSE(video.samples.isEmpty());
    // Sampling goes on to the end of the stream, past the still stretch.
    EXPECT_GE(video.samples.last().milliseconds, 3400);
    const auto scan = vl::recording::ScreenScan::scan(media, {movie});
    ASSERT_EQ(scan.changes.size(), 1);
    ASSERT_EQ(scan.changes[0].size(), 1);
    EXPECT_NEAR(double(scan.changes[0][0]), 2000, 300);
}

} // namespace
