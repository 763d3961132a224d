// The share video made from real movies (made with ffmpeg), judged by ffprobe: sizes, frame rates,
// the summed sound, the settings of the file, and what a changed source or a cancel leaves behind.
#include "../recording/engine/media/media_probe.h"

#include "foundation/file_manager.h"
#include "platform/media/linux/libav_edit_transcoder.h"
#include "platform/media/linux/libav_movie_reencode.h"
#include "recording/edit/recording_export_failure.h"
#include "recording/engine/model/recording_metadata.h"
#include "share/share_video.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <thread>

namespace {

using vl::recording::RecordingExportCancellation;
using vl::recording::RecordingExportError;
using vl::recording::RecordingExportFailure;
using vl::share::ShareVideoEncoder;
namespace ShareVideoExport = vl::share::ShareVideoExport;
namespace probe = vl::recording::test;

ShareVideoEncoder libavShareEncoder()
{
    ShareVideoEncoder encoder;
    encoder.describe = [](const QString& movie) { return vl::platform::LibavEditTranscoder().describe(movie); };
    encoder.reencode = [](const vl::platform::MovieReencodeRequest& request) { vl::platform::libavReencodeMovie(request); };
    return encoder;
}

// A movie of ffmpeg's test picture; `audio`: "none", "stereo" or "two" (a mono voice and a stereo
// tone as two tracks). Odd sizes are stored as PNG pictures, which allow any size.
QString makeShareMovie(const QString& file, QSize size, int fps, double seconds, const QString& audio)
{
    const QString length = QString::number(seconds);
    const bool odd = size.width() % 2 || size.height() % 2;
    // The test picture comes in even sizes only: an odd one is scaled from the next even size.
    const QSize even(size.width() + size.width() % 2, size.height() + size.height() % 2);
    QStringList args{"-y", "-f", "lavfi", "-i",
                     QStringLiteral("testsrc2=s=%1x%2:r=%3:d=%4").arg(even.width()).arg(even.height()).arg(fps).arg(length)};
    if (audio == "stereo" || audio == "two")
        args << "-f" << "lavfi" << "-i" << QStringLiteral("sine=f=440:r=48000:d=%1,pan=stereo|c0=c0|c1=c0").arg(length);
    if (audio == "two")
        args << "-f" << "lavfi" << "-i" << QStringLiteral("aevalsrc=0.5*sin(2*PI*660*t):s=44100:d=%1").arg(length);
    args << "-map" << "0";
    if (audio == "stereo" || audio == "two")
        args << "-map" << "1";
    if (audio == "two")
        args << "-map" << "2";
    if (odd)
        args << "-vf" << QStringLiteral("scale=%1:%2,format=rgb24").arg(size.width()).arg(size.height()) << "-c:v" << "png";
    else
        args << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt" << "yuv420p";
    if (audio != "none")
        args << "-c:a" << "aac";
    args << file;
    QString output;
    const int code = probe::runFfmpeg(args, &output);
    EXPECT_EQ(code, 0) << output.toStdString();
    return file;
}

// A take folder whose one display has that movie (and a mixdown when named).
QString makeShareTake(const QString& folder, const QString& movie, QSize size, double seconds,
                      const QString& mixdown = QString())
{
    vl::recording::RecordingMetadata meta;
    meta.startedAt = QDateTime(QDate(2025, 2, 3), QTime(8, 5), Qt::UTC);
    meta.target = QStringLiteral("display");
    meta.duration = seconds;
    meta.displayCount = 1;
    vl::recording::RecordingMetadata::Video video;
    video.file = movie;
    video.width = size.width();
    video.height = size.height();
    video.tracks = {QStringLiteral("video")};
    video.duration = seconds;
    if (!mixdown.isEmpty())
        video.mixdown = mixdown;
    meta.videos.append(video);
    QDir().mkpath(folder);
    meta.write(QDir(folder).filePath(QStringLiteral("meta.json")));
    return folder;
}

QJsonObject firstStreamOf(const QJsonObject& probed, const QString& type)
{
    for (const auto& value : probed.value("streams").toArray())
        if (value.toObject().value("codec_type").toString() == type)
            return value.toObject();
    return {};
}

int streamCount(const QJsonObject& probed, const QString& type)
{
    int count = 0;
    for (const auto& value : probed.value("streams").toArray())
        count += value.toObject().value("codec_type").toString() == type;
    return count;
}

TEST(ShareVideoExportTest, SidesAndWorkingFolderTable)
{
    struct Case {
        QSize source;
        QSize output;
    };
    const Case cases[] = {
        {{2560, 1440}, {2560, 1440}}, {{2561, 1440}, {2560, 1438}}, {{3024, 1964}, {2560, 1662}},
        {{1921, 1081}, {1920, 1080}}, {{5, 3}, {4, 2}},             {{3, 3}, {2, 2}},
        {{1440, 2561}, {1438, 2560}}, {{2, 2}, {2, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareVideoExport::outputSize(c.source), c.output) << c.source.width() << "x" << c.source.height();
    EXPECT_EQ(ShareVideoExport::workingFolder("/u/share-uploads/Ab12.mp4"), "/u/share-uploads/.Ab12.partial");
}

// Each movie through the whole export, judged by ffprobe: the size, rate and sound the share gets.
TEST(ShareVideoExportTest, ReencodesMoviesTable)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QSize size;
        int fps;
        double seconds;
        const char* audio;
        bool mixdown;
        QSize output;
        int outputFps;
        int audioTracks;
    };
    const Case cases[] = {
        {"unscaled 1440p", {2560, 1440}, 10, 1.0, "stereo", false, {2560, 1440}, 10, 1},
        {"one pixel too wide", {2561, 1440}, 10, 1.0, "none", false, {2560, 1438}, 10, 0},
        {"tiny and odd", {5, 3}, 30, 1.0, "none", false, {4, 2}, 30, 0},
        {"60 fps", {640, 360}, 60, 2.0, "two", false, {640, 360}, 30, 1},
        // The mixdown (made at half the size here, to tell it apart) is what is encoded.
        {"from the mixdown", {640, 360}, 30, 1.0, "two", true, {320, 180}, 30, 1},
    };
    for (const Case& c : cases) {
        const QString take = QDir(dir.path()).filePath(QStringLiteral("take-%1").arg(QString::fromLatin1(c.name).replace(' ', '-')));
        QDir().mkpath(take);
        makeShareMovie(QDir(take).filePath("display-1.mov"), c.size, c.fps, c.seconds, c.audio);
        QString mixdown;
        if (c.mixdown) {
            mixdown = QStringLiteral("display-1-mixdown.mp4");
            makeShareMovie(QDir(take).filePath(mixdown), c.size / 2, c.fps, c.seconds, "stereo");
        }
        makeShareTake(take, "display-1.mov", c.size, c.seconds, mixdown);
        const QString uploads = QDir(dir.path()).filePath("share-uploads");
        QDir().mkpath(uploads);
        const QString output = QDir(uploads).filePath("Ab12.mp4");
        // A leftover of a crashed export and an older output of the same name.
        QDir().mkpath(QDir(uploads).filePath(".Ab12.partial/old"));
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();

        RecordingExportCancellation cancellation;
        std::vector<double> reports;
        std::mutex reportsLock;
        const auto video = ShareVideoExport::run(take, output, vl::foundation::FileManager::standard(), cancellation,
                                                 [&](double f) {
                                                     std::lock_guard lock(reportsLock);
                                                     reports.push_back(f);
                                                 },
                                                 libavShareEncoder());
        EXPECT_FALSE(QFileInfo::exists(QDir(uploads).filePath(".Ab12.partial"))) << c.name;
        EXPECT_EQ(video.bytes, QFileInfo(output).size()) << c.name;
        EXPECT_EQ(video.source.file, "display-1.mov") << c.name;
        EXPECT_EQ(video.source.size, QFileInfo(QDir(take).filePath("display-1.mov")).size()) << c.name;
        ASSERT_FALSE(reports.empty()) << c.name;
        EXPECT_EQ(reports.back(), 1.0) << c.name;

        const QJsonObject probed = probe::probeMovie(output);
        const QJsonObject v = firstStreamOf(probed, "video");
        EXPECT_EQ(v.value("codec_name").toString(), "h264") << c.name;
        EXPECT_EQ(v.value("profile").toString(), "High") << c.name;
        // Pictures in their order: no B-frames.
        EXPECT_EQ(v.value("has_b_frames").toInt(-1), 0) << c.name;
        EXPECT_EQ(v.value("width").toInt(), c.output.width()) << c.name;
        EXPECT_EQ(v.value("height").toInt(), c.output.height()) << c.name;
        EXPECT_EQ(v.value("color_space").toString(), "bt709") << c.name;
        EXPECT_EQ(v.value("color_primaries").toString(), "bt709") << c.name;
        EXPECT_EQ(v.value("r_frame_rate").toString(), QStringLiteral("%1/1").arg(c.outputFps)) << c.name;
        EXPECT_NEAR(v.value("nb_frames").toString().toInt(), c.seconds * c.outputFps, 1) << c.name;
        EXPECT_EQ(streamCount(probed, "audio"), c.audioTracks) << c.name;
        if (c.audioTracks) {
            const QJsonObject a = firstStreamOf(probed, "audio");
            EXPECT_EQ(a.value("codec_name").toString(), "aac") << c.name;
            EXPECT_EQ(a.value("channels").toInt(), 2) << c.name;
            EXPECT_EQ(a.value("sample_rate").toString(), "48000") << c.name;
            EXPECT_NEAR(a.value("duration").toString().toDouble(), c.seconds, 0.1) << c.name;
        }
        EXPECT_EQ(probed.value("format").toObject().value("format_name").toString().contains("mp4"), true) << c.name;
        // The index comes before the media data: the file plays while it downloads.
        const QStringList atoms = probe::topLevelAtoms(output);
        EXPECT_LT(atoms.indexOf("moov"), atoms.indexOf("mdat")) << c.name << atoms.join(',').toStdString();
    }
}

// Two tracks summed at a half each: a -6 dB tone alone in one track is -6 dB down again in the mix.
TEST(ShareVideoExportTest, SumsTracksAtEqualShares)
{
    QTemporaryDir dir;
    const QString take = dir.filePath("take");
    QDir().mkpath(take);
    const QString movie = QDir(take).filePath("display-1.mov");
    QString output;
    ASSERT_EQ(probe::runFfmpeg({"-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=30:d=2", "-f", "lavfi", "-i",
                                "aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=48000:d=2", "-f", "lavfi", "-i",
                                "anullsrc=r=48000:cl=mono:d=2", "-map", "0", "-map", "1", "-map", "2", "-c:v",
                                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-t", "2", movie},
                               &output),
              0)
        << output.toStdString();
    makeShareTake(take, "display-1.mov", {320, 180}, 2.0);
    RecordingExportCancellation cancellation;
    const QString file = dir.filePath("Cd34.mp4");
    ShareVideoExport::run(take, file, vl::foundation::FileManager::standard(), cancellation, {}, libavShareEncoder());
    const double alone = probe::meanVolume(movie, "0:a:0");
    const double mixed = probe::meanVolume(file, "0:a:0");
    EXPECT_NEAR(mixed, alone - 6.02, 1.0);
}

// A file manager whose move runs a hook first, to act while the export holds its swap.
class MoveWatchingFiles final : public vl::foundation::FileManager {
public:
    int rename(const QString& from, const QString& to) override
    {
        if (onMove)
            onMove();
        return FileManager::rename(from, to);
    }
    std::function<void()> onMove;
};

TEST(ShareVideoExportTest, ChangesAndCancelsLeaveNoWorkingFolderTable)
{
    QTemporaryDir dir;
    const QString take = dir.filePath("take");
    QDir().mkpath(take);
    const QString movie = makeShareMovie(QDir(take).filePath("display-1.mov"), {320, 180}, 30, 2.0, "stereo");
    makeShareTake(take, "display-1.mov", {320, 180}, 2.0);
    enum class Act { touchSource, cancelWhileEncoding, cancelBeforeMove, cancelDuringMove, noRecording };
    struct Case {
        const char* name;
        Act act;
        std::optional<RecordingExportFailure> failure;
    };
    const Case cases[] = {
        {"touched source", Act::touchSource, RecordingExportFailure::failed},
        {"cancel while encoding", Act::cancelWhileEncoding, RecordingExportFailure::cancelled},
        {"cancel before the move", Act::cancelBeforeMove, RecordingExportFailure::cancelled},
        {"cancel during the move", Act::cancelDuringMove, std::nullopt},
        {"no recording", Act::noRecording, RecordingExportFailure::recordingMissing},
    };
    for (const Case& c : cases) {
        const QString output = dir.filePath("share-uploads/Ef56.mp4");
        QDir().mkpath(dir.filePath("share-uploads"));
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
        old.close();
        RecordingExportCancellation cancellation;
        ShareVideoEncoder encoder = libavShareEncoder();
        const auto reencode = encoder.reencode;
        MoveWatchingFiles files;
        std::thread canceller;
        std::atomic<bool> cancelReturned = false;
        bool cancelReturnedDuringMove = true;
        switch (c.act) {
        case Act::touchSource:
            encoder.reencode = [&, reencode](const vl::platform::MovieReencodeRequest& request) {
                reencode(request);
                const struct timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
                ::utimes(QFile::encodeName(movie).constData(), later);
            };
            break;
        case Act::cancelWhileEncoding:
            encoder.reencode = [&, reencode](vl::platform::MovieReencodeRequest request) {
                const auto progress = request.progress;
                request.progress = [&, progress](double f) {
                    if (f >= 0.3)
                        cancellation.cancel();
                    if (progress)
                        progress(f);
                };
                reencode(request);
            };
            break;
        case Act::cancelBeforeMove:
            encoder.reencode = [&, reencode](const vl::platform::MovieReencodeRequest& request) {
                reencode(request);
                cancellation.cancel();
            };
            break;
        case Act::cancelDuringMove:
            // The cancel waits for the move: it cannot return before the file is in place.
            files.onMove = [&] {
                canceller = std::thread([&] {
                    cancellation.cancel();
                    cancelReturned = true;
                });
                std::this_thread::yield();
                cancelReturnedDuringMove = cancelReturned.load();
            };
            break;
        case Act::noRecording: break;
        }
        std::optional<RecordingExportFailure> failure;
        try {
            ShareVideoExport::run(c.act == Act::noRecording ? dir.filePath("absent") : take, output, files, cancellation,
                                  {}, encoder);
        } catch (const RecordingExportError& error) {
            failure = error.failure();
        }
        if (canceller.joinable())
            canceller.join();
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("share-uploads/.Ef56.partial"))) << c.name;
        QFile result(output);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << c.name;
        if (c.failure) {
            EXPECT_EQ(result.readAll(), "older") << c.name;
        } else {
            EXPECT_FALSE(cancelReturnedDuringMove) << c.name;
            EXPECT_TRUE(cancellation.isCancelled()) << c.name;
            EXPECT_EQ(firstStreamOf(probe::probeMovie(output), "video").value("codec_name").toString(), "h264") << c.name;
        }
    }
}

} // namespace
