#include "platform/media/linux/libav_edit_transcoder.h"
#include "platform/media/linux/libav_movie_sink.h"
#include "platform/user_defaults.h"
#include "recording/edit/recording_library.h"
#include "recording/edit/recording_folder.h"
#include "recording/edit/recording_poster_frames.h"
#include "common/await_task.h"
#include "common/test_support.h"
#include "take_folder_fixture.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using vl::recording::IndexedRecording;
using vl::recording::RecordingPosterFrames;
using vl::recording::testing::writeBytes;

namespace {

bool makePosterMovie(const QString& file, const QString& size, const QStringList& extra = {})
{
    QProcess process;
    QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=10:duration=0.3"};
    arguments << extra << QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file};
    process.start(QStringLiteral("ffmpeg"), arguments);
    return process.waitForFinished(120000) && process.exitCode() == 0;
}

IndexedRecording posterEntry(const QString& folder, const QString& movie, const QString& poster)
{
    IndexedRecording entry;
    entry.id = QUuid::createUuid();
    entry.folder = folder;
    entry.videos = {{movie, std::nullopt}};
    entry.posterFrame = poster;
    return entry;
}

void setModified(const QString& path, const QDateTime& when)
{
    const timeval times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ::utimes(QFile::encodeName(path).constData(), times);
}

} // namespace

TEST(RecordingPosterFramesTest, SizesRotationAndFailures)
{
    QTemporaryDir dir;
    const RecordingPosterFrames posters(dir.path() + QStringLiteral("/cache/RecordingPosters"),
                                        RecordingPosterFrames::movieWriter(std::make_shared<vl::platform::LibavEditTranscoder>()));
    struct Case {
        const char* name;
        QString size;
        QStringList extra;
        QSize expected;
    };
    const Case cases[] = {
        {"4k", QStringLiteral("3840x2160"), {}, QSize(640, 360)},
        {"portrait", QStringLiteral("1080x1920"), {}, QSize(360, 640)},
        {"window", QStringLiteral("400x300"), {}, QSize(400, 300)},
    };
    for (const auto& c : cases) {
        const QString folder = dir.path() + QStringLiteral("/") + QString::fromLatin1(c.name);
        QDir().mkpath(folder);
        ASSERT_TRUE(makePosterMovie(folder + QStringLiteral("/video-1.mov"), c.size, c.extra)) << c.name;
        const auto entry = posterEntry(folder, QStringLiteral("video-1.mov"), QString::fromLatin1(c.name) + QStringLiteral(".jpg"));
        const auto poster = posters.makePoster(entry);
        ASSERT_TRUE(poster.has_value()) << c.name;
        const QImage image(*poster);
        EXPECT_EQ(image.size(), c.expected) << c.name;
        if (QString::fromLatin1(c.name) == QStringLiteral("4k"))
            image.save(vl::test::screenshotPath(QStringLiteral("recording-edit-poster")));
    }
    // An existing poster is handed back as it is.
    const QString folder = dir.path() + QStringLiteral("/window");
    EXPECT_EQ(posters.makePoster(posterEntry(folder, QStringLiteral("gone.mov"), QStringLiteral("window.jpg"))),
              posters.folder() + QStringLiteral("/window.jpg"));
    // Unsafe names, no videos and undecodable movies give nothing and leave nothing.
    for (const char* name : {"", ".", "..", "a/b.jpg"})
        EXPECT_FALSE(posters.makePoster(posterEntry(folder, QStringLiteral("video-1.mov"), QString::fromLatin1(name))).has_value());
    auto noVideos = posterEntry(folder, QStringLiteral("video-1.mov"), QStringLiteral("none.jpg"));
    noVideos.videos.clear();
    EXPECT_FALSE(posters.makePoster(noVideos).has_value());
    writeBytes(folder + QStringLiteral("/broken.mov"), "not a movie");
    EXPECT_FALSE(posters.makePoster(posterEntry(folder, QStringLiteral("broken.mov"), QStringLiteral("broken.jpg"))).has_value());
    EXPECT_FALSE(QFile::exists(posters.folder() + QStringLiteral("/broken.jpg")));
    posters.removePoster(posterEntry(folder, QStringLiteral("x"), QStringLiteral("..")));
    EXPECT_TRUE(QFile::exists(posters.folder() + QStringLiteral("/window.jpg")));
}

// A take's movie that is no regular file (a FIFO no one writes, a link to one, a folder) gives no
// poster, at once: a FIFO opened for reading would wait for a writer for ever, and the poster's
// worker with it. Where the worker does wait, the test lets it go by writing nothing into the FIFO.
TEST(RecordingPosterFramesTest, MoviesThatAreNoRegularFilesGiveNoPosterWithoutWaiting)
{
    QTemporaryDir dir;
    const RecordingPosterFrames posters(dir.path() + QStringLiteral("/RecordingPosters"),
                                        RecordingPosterFrames::movieWriter(std::make_shared<vl::platform::LibavEditTranscoder>()));
    const QString take = dir.path() + QStringLiteral("/1741079702");
    QDir().mkpath(take);
    const QString fifo = take + QStringLiteral("/video-1.mov");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(fifo, take + QStringLiteral("/video-2.mov")));
    QDir().mkpath(take + QStringLiteral("/video-3.mov"));
    for (const char* movie : {"video-1.mov", "video-2.mov", "video-3.mov"}) {
        const auto entry = posterEntry(take, QString::fromLatin1(movie), QString::fromLatin1(movie) + QStringLiteral(".jpg"));
        QFuture<std::optional<QString>> making = QtConcurrent::run([&posters, entry] { return posters.makePoster(entry); });
        const bool finished = QTest::qWaitFor([&making] { return making.isFinished(); }, 20000);
        if (!finished) {
            // Opening the FIFO for writing lets the waiting reader on; closing it ends its read.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            making.waitForFinished();
        }
        EXPECT_TRUE(finished) << movie;
        EXPECT_FALSE(making.result().has_value()) << movie;
        EXPECT_FALSE(QFile::exists(posters.folder() + QLatin1Char('/') + QString::fromLatin1(movie) + QStringLiteral(".jpg")))
            << movie;
    }
}

TEST(RecordingPosterFramesTest, PruneKeepsNamedRecentAndFolders)
{
    QTemporaryDir dir;
    const RecordingPosterFrames posters(dir.path() + QStringLiteral("/RecordingPosters"), {});
    EXPECT_EQ(posters.prune({}, QDateTime::currentDateTimeUtc()), 0);
    const QDateTime sweep = QDateTime::currentDateTimeUtc();
    const auto file = [&](const QString& name, qint64 ageSeconds) {
        writeBytes(posters.folder() + QLatin1Char('/') + name, "x");
        setModified(posters.folder() + QLatin1Char('/') + name, sweep.addSecs(-ageSeconds));
    };
    file(QStringLiteral("kept.jpg"), 999999);
    file(QStringLiteral("old.jpg"), 60);
    file(QStringLiteral("new.jpg"), -60);
    file(QStringLiteral(".old.tmp"), 86400 + 60);
    file(QStringLiteral(".recent.tmp"), 3600);
    QDir().mkpath(posters.folder() + QStringLiteral("/sub"));
    setModified(posters.folder() + QStringLiteral("/sub"), sweep.addSecs(-999999));
    EXPECT_EQ(posters.prune({QStringLiteral("kept.jpg")}, sweep), 2);
    EXPECT_EQ(vl::recording::testing::sortedEntries(posters.folder()),
              (QStringList{".recent.tmp", "kept.jpg", "new.jpg", "sub"}));
}

TEST(RecordingPosterFramesTest, InterruptedTakeIsDescribedFromARealMovie)
{
    QTemporaryDir dir;
    const QString take = dir.path() + QStringLiteral("/1741079702");
    QDir().mkpath(take);
    ASSERT_TRUE(makePosterMovie(take + QStringLiteral("/video-1.mov"), QStringLiteral("640x360")));
    writeBytes(take + QStringLiteral("/video-2.mov"), "cut short before its first fragment");
    vl::recording::RecordingScanOptions options;
    options.probe = vl::recording::movieProbe(std::make_shared<vl::platform::LibavEditTranscoder>());
    options.now = QDateTime::currentDateTimeUtc().addSecs(120);
    const auto found = vl::recording::RecordingFolder::takeFolders({dir.path()}, options);
    ASSERT_EQ(found.size(), 1);
    EXPECT_NEAR(*found[0].structure.duration, 0.3, 0.05);
    EXPECT_EQ(found[0].structure.videos->size(), 1);
    EXPECT_TRUE(QFile::exists(take + QStringLiteral("/meta.json")));
}

namespace {

const char* const kOddWindowTakeChild = "VL_ODD_WINDOW_TAKE_CHILD";

} // namespace

// The recordings library holding a take of a 426x266 window (its movie written by the program's own
// writer) makes the take's poster on a pool thread, as the ScreenGrabs tab asks: in a child process
// whose heap glibc checks at every free, so that a conversion writing past the poster's picture
// aborts it there (the program itself aborted later, "corrupted size vs. prev_size").
TEST(RecordingPosterFramesTest, TheLibraryMakesThePosterOfAnOddSizedWindowTakeWithinItsPicture)
{
    const vl::test::HeapCheckedRun run =
        vl::test::runHeapCheckedChild(QStringLiteral("RecordingPosterFramesChild.*"), kOddWindowTakeChild);
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}

TEST(RecordingPosterFramesChild, TheLibraryMakesThePosterOfA426x266WindowTake)
{
    if (!qEnvironmentVariableIsSet(kOddWindowTakeChild))
        GTEST_SKIP() << "runs in the child process of TheLibraryMakesThePosterOfAnOddSizedWindowTakeWithinItsPicture";
    using vl::platform::UserDefaults;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UserDefaults::setConfigFolderOverride(dir.filePath(QStringLiteral("config")));
    UserDefaults::resetSharedInstances();
    const QString captures = dir.filePath(QStringLiteral("screengrabs/recordings"));
    const QString take = captures + QStringLiteral("/1741079702");
    const QSize window(426, 266);
    writeBytes(take + QStringLiteral("/meta.json"),
               QStringLiteral(R"({"version": 1, "startedAt": "2025-03-04T09:15:02Z", "target": "window", "duration": 0.5,
                   "displayCount": 1, "videos": [{"file": "video-1.mov", "width": %1, "height": %2,
                   "tracks": ["video"], "duration": 0.5}]})")
                   .arg(window.width())
                   .arg(window.height())
                   .toUtf8());
    {
        vl::platform::MovieSinkSettings settings;
        settings.file = take + QStringLiteral("/video-1.mov");
        settings.width = window.width();
        settings.height = window.height();
        auto sink = vl::platform::makeLibavMovieSink(settings);
        QImage frame(window, QImage::Format_RGB32);
        frame.fill(QColor(40, 90, 200));
        for (int i = 0; i < 15; ++i) {
            ASSERT_TRUE(vl::test::waitUntil([&] { return sink->isVideoReady(); }, std::chrono::seconds(30)));
            ASSERT_TRUE(sink->appendVideo(frame, i / 30.0, 1 / 30.0));
        }
        ASSERT_TRUE(sink->finish());
    }
    auto transcoder = std::make_shared<vl::platform::LibavEditTranscoder>();
    vl::recording::RecordingLibraryEnvironment environment;
    environment.storageFile = dir.filePath(QStringLiteral("screengrabs/recordings.json"));
    environment.capturesFolder = captures;
    environment.posterFolder = dir.filePath(QStringLiteral("cache/RecordingPosters"));
    environment.posterWriter = RecordingPosterFrames::movieWriter(transcoder);
    environment.probe = vl::recording::movieProbe(transcoder);
    UserDefaults& defaults = UserDefaults::domain(QStringLiteral("vellumet-poster-frames-test"));
    defaults.set(vl::recording::RecordingLibrary::importedKey, true);
    environment.defaults = &defaults;
    {
        vl::recording::RecordingLibrary library(environment);
        QSignalSpy checked(&library, &vl::recording::RecordingLibrary::launchCheckFinished);
        library.load();
        ASSERT_TRUE(checked.count() > 0 || checked.wait(60000));
        ASSERT_EQ(library.recordings().size(), 1);
        const std::optional<QString> poster = vl::test::awaitTask(library.posterFrame(library.recordings().first()));
        ASSERT_TRUE(poster.has_value());
        const QImage image(*poster);
        EXPECT_EQ(image.size(), window);
        // The poster is the window's picture to its last column.
        const QColor corner = image.pixelColor(window.width() - 1, window.height() - 1);
        EXPECT_LT(std::abs(corner.blue() - 200) + std::abs(corner.red() - 40), 40) << corner.name().toStdString();
    }
    UserDefaults::setConfigFolderOverride({});
    UserDefaults::resetSharedInstances();
}
