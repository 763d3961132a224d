// Every picture that libswscale writes, at sizes whose rows are no whole number of its vectors (and
// at 1x1 and 1921x1081): the frame reader's frames, the poster's first frame, the export's
// pictures, the re-encode's (a composition, and a Lanczos scale), the writer's converted frames and
// the player's pictures. They run in a child process whose heap glibc checks at every free: a
// conversion that wrote past its picture aborts it (a 426x266 window take's poster corrupted the
// heap of the program).
#include "media_probe.h"

#include "common/test_support.h"
#include "platform/media/linux/libav_edit_transcoder.h"
#include "platform/media/linux/libav_frame_reader.h"
#include "platform/media/linux/libav_movie_player.h"
#include "platform/media/linux/libav_movie_sink.h"
#include "platform/media/linux/libav_transcode.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace vl::platform;

const char* const kScaledDestinationsChild = "VL_SCALED_DESTINATIONS_CHILD";

const QColor kScaledDestinationsColour(48, 192, 96);

// Whether every pixel of the picture is near the movie's colour (its last column and row too).
bool scaledDestinationsAllOneColour(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - kScaledDestinationsColour.red()) > 12
                || std::abs(c.green() - kScaledDestinationsColour.green()) > 12
                || std::abs(c.blue() - kScaledDestinationsColour.blue()) > 12)
                return false;
        }
    return true;
}

// A movie of one colour written by the program's own writer, three frames at 10 a second.
bool scaledDestinationsMovie(const QString& file, QSize size)
{
    MovieSinkSettings settings;
    settings.file = file;
    settings.width = size.width();
    settings.height = size.height();
    settings.framesPerSecond = 10;
    std::unique_ptr<MovieSink> sink = makeLibavMovieSink(settings);
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(kScaledDestinationsColour);
    for (int i = 0; i < 3; ++i) {
        if (!vl::test::waitUntil([&] { return sink->isVideoReady(); }, std::chrono::seconds(30))
            || !sink->appendVideo(frame, i / 10.0, 0.1))
            return false;
    }
    return sink->finish();
}

QSize scaledDestinationsEven(QSize size)
{
    return QSize(std::max(2, (size.width() + 1) & ~1), std::max(2, (size.height() + 1) & ~1));
}

struct ScaledDestinationsCase {
    // The picture's size where a path makes one of its own size.
    QSize shown;
    // The movie's (even, as H.264 4:2:0 wants), which fits into `shown` exactly.
    QSize movie;
};

const ScaledDestinationsCase kScaledDestinationsCases[] = {
    {QSize(426, 266), QSize(426, 266)}, {QSize(2, 2), QSize(2, 2)},     {QSize(1, 1), QSize(2, 2)},
    {QSize(3, 7), QSize(6, 14)},        {QSize(17, 5), QSize(34, 10)}, {QSize(1921, 1081), QSize(3842, 2162)},
};

TEST(LibavScaledDestinations, EveryConversionStaysInsideItsPicture)
{
    const vl::test::HeapCheckedRun run =
        vl::test::runHeapCheckedChild(QStringLiteral("LibavScaledDestinationsChild.*"), kScaledDestinationsChild);
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

TEST(LibavScaledDestinationsChild, EveryPathAtOddAndNarrowSizes)
{
    if (!qEnvironmentVariableIsSet(kScaledDestinationsChild))
        GTEST_SKIP() << "runs in the child process of LibavScaledDestinations.EveryConversionStaysInsideItsPicture";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The player finds no sound server: a socket that is not there.
    qputenv("PULSE_SERVER", QByteArray("unix:") + QFile::encodeName(dir.filePath("no-server")));
    for (const ScaledDestinationsCase& c : kScaledDestinationsCases) {
        const QString name = QStringLiteral("%1x%2").arg(c.shown.width()).arg(c.shown.height());
        SCOPED_TRACE(name.toStdString());
        const QString movie = dir.filePath(name + QStringLiteral(".mov"));
        ASSERT_TRUE(scaledDestinationsMovie(movie, c.movie));
        // The writer again, fed the odd size itself (scaled to its even one) and its own size.
        {
            MovieSinkSettings settings;
            settings.file = dir.filePath(name + QStringLiteral("-fed.mov"));
            const QSize even = scaledDestinationsEven(c.shown);
            settings.width = even.width();
            settings.height = even.height();
            std::unique_ptr<MovieSink> sink = makeLibavMovieSink(settings);
            int at = 0;
            for (const QSize size : {c.shown, even}) {
                QImage frame(size, QImage::Format_RGB32);
                frame.fill(kScaledDestinationsColour);
                ASSERT_TRUE(vl::test::waitUntil([&] { return sink->isVideoReady(); }, std::chrono::seconds(30)));
                ASSERT_TRUE(sink->appendVideo(frame, at++ / 30.0, 1 / 30.0));
            }
            EXPECT_TRUE(sink->finish());
        }
        // The frame reader, at the movie's size and fitted into the shown size.
        {
            auto reader = openLibavFrameReader(movie);
            for (const QSize fit : {QSize(), c.shown}) {
                const std::optional<QImage> frame = reader->frameAt(0.1, fit);
                ASSERT_TRUE(frame.has_value());
                EXPECT_EQ(frame->size(), fit.isEmpty() ? c.movie : c.shown);
                EXPECT_TRUE(scaledDestinationsAllOneColour(*frame));
            }
        }
        // The poster's first frame.
        LibavEditTranscoder transcoder;
        const QImage poster = transcoder.firstFrame(movie, c.shown);
        EXPECT_EQ(poster.size(), c.shown);
        EXPECT_TRUE(scaledDestinationsAllOneColour(poster));
        // The export: each picture through the edit at the movie's size, then into the output's.
        EditTranscodeRequest request;
        request.source = movie;
        request.destination = dir.filePath(name + QStringLiteral("-export.mov"));
        request.kept = {{0.0, 0.3}};
        request.outputSize = scaledDestinationsEven(c.shown);
        request.preset = QStringLiteral("ultrafast");
        request.editFrame = [](const QImage& frame, double) { return frame; };
        EXPECT_EQ(transcoder.transcode(request).size, request.outputSize);
        // The re-encode (a shared take): through a composition, and scaled with Lanczos.
        for (const bool composed : {true, false}) {
            LibavTranscode transcode(movie, dir.filePath(name + (composed ? QStringLiteral("-composed.mov") : QStringLiteral("-lanczos.mov"))),
                                     0.3, QStringLiteral("test.transcode"), {}, {});
            TranscodeVideoSettings video;
            video.size = scaledDestinationsEven(c.shown);
            video.preset = QStringLiteral("ultrafast");
            video.fit = composed ? TranscodeFit::stretch : TranscodeFit::lanczos;
            if (composed)
                video.composition = [](const QImage& frame, double) { return frame; };
            transcode.addVideoPair(0, video);
            EXPECT_NO_THROW(transcode.run());
        }
        // The player, whose filter's picture is scaled to the view.
        {
            auto player = makeLibavMoviePlayer();
            player->setViewSize(c.shown);
            const QSize filtered(2 * c.shown.width() + 1, 2 * c.shown.height() + 1);
            QSignalSpy loaded(player.get(), &MoviePlayer::loadFinished);
            player->load({movie, {}, [filtered](const QImage& frame, double) {
                              return frame.scaled(filtered);
                          }});
            ASSERT_TRUE(vl::test::waitUntil([&] { return !loaded.isEmpty(); }, std::chrono::seconds(30)));
            ASSERT_TRUE(vl::test::waitUntil([&] { return !player->currentFrame().isNull(); }, std::chrono::seconds(30)));
            EXPECT_EQ(player->currentFrame().size(), filtered.scaled(c.shown, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        }
    }
}

} // namespace
