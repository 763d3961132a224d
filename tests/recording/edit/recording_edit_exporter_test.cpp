#include "common/test_support.h"
#include "platform/media/linux/libav_edit_transcoder.h"
#include "platform/media/linux/libav_media_system.h"
#include "recording/edit/recording_edit_exporter.h"
#include "recording/edit/recording_export_files.h"
#include "recording/edit/recording_frame_editor.h"
#include "recording/engine/input/recording_input_track.h"
#include "support/log.h"
#include "take_folder_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

using vl::recording::RecordingAudioSource;
using vl::recording::RecordingCapture;
using vl::recording::RecordingEdits;
using vl::recording::RecordingExportCancellation;
using vl::recording::RecordingExportEnvironment;
using vl::recording::RecordingExportFailure;
using vl::recording::RecordingVideo;
using InputTrack = vl::recording::RecordingInputTrack;
using Button = vl::recording::RecordingInputTrack::Button;
using Phase = vl::recording::RecordingInputTrack::Phase;
using vl::recording::testing::readBytes;
using vl::recording::testing::sortedEntries;
using vl::recording::testing::writeBytes;
namespace exporter = vl::recording::RecordingEditExporter;

namespace {

bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().right(2000).toStdString();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// A 10 s 1080p60 movie with a mono and a stereo track, like a take with two sound sources.
bool makeReferenceMovie(const QString& file, int seconds = 10)
{
    const QString d = QString::number(seconds);
    return runTool(QStringLiteral("ffmpeg"),
                   {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=60:duration=" + d, "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000:duration=" + d, "-f", "lavfi", "-i",
                    "sine=frequency=660:sample_rate=48000:duration=" + d + ",aformat=channel_layouts=stereo", "-map", "0",
                    "-map", "1", "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-g", "60", "-bf", "0",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", file});
}

QJsonObject probe(const QString& file)
{
    QByteArray json;
    runTool(QStringLiteral("ffprobe"), {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", file}, &json);
    return QJsonDocument::fromJson(json).object();
}

// Mean spread (max - min of the green channel) inside the blocks of a block grid over `area`.
double blockSpread(const QImage& image, const QRect& area, int block)
{
    double total = 0;
    int count = 0;
    for (int by = area.top(); by + block <= area.bottom() + 1; by += block)
        for (int bx = area.left(); bx + block <= area.right() + 1; bx += block) {
            int low = 255, high = 0;
            // The inner part: block edges blur into their neighbours through the encoder.
            for (int y = by + 4; y < by + block - 4; ++y)
                for (int x = bx + 4; x < bx + block - 4; ++x) {
                    const int g = qGreen(image.pixel(x, y));
                    low = std::min(low, g);
                    high = std::max(high, g);
                }
            total += high - low;
            ++count;
        }
    return count ? total / count : 0;
}

// Mean difference per colour channel of two equal-sized images, leaving out `skip`.
double meanDifference(const QImage& a, const QImage& b, const QRect& skip)
{
    double total = 0;
    qint64 count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            if (skip.contains(x, y))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            count += 3;
        }
    return count ? total / double(count) : 1e9;
}

// An input track as the recorder writes it: pointer samples as [t, x, y] arrays, clicks and
// shortcuts as objects, compact with sorted keys.
QByteArray recorderInputTrack(int width, int height, int framesPerSecond, const QList<InputTrack::Pointer>& pointer,
                              const QList<InputTrack::Click>& clicks, const QList<InputTrack::Shortcut>& shortcuts)
{
    InputTrack track;
    track.video = QStringLiteral("video-1.mov");
    track.width = width;
    track.height = height;
    track.framesPerSecond = framesPerSecond;
    track.clicksSaved = true;
    track.shortcutsSaved = true;
    track.pointer = pointer;
    track.clicks = clicks;
    track.shortcuts = shortcuts;
    return track.encoded();
}

class RecordingEditExporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        take = dir.path() + QStringLiteral("/1741079702");
        QDir().mkpath(take);
        env.transcoder = &transcoder;
        env.mixDown = [this](const QString& from, const QString& to, const std::function<bool()>& cancelled) {
            media.mixDown(from, to, cancelled);
        };
        env.discardAgentDocument = [this](const QString& folder) { discarded.append(folder); };
        env.agentDocumentLock = &agentLock;
    }

    RecordingCapture referenceTake()
    {
        const QString movie = take + QStringLiteral("/video-1.mov");
        if (!makeReferenceMovie(movie))
            return {};
        media.mixDown(movie, take + QStringLiteral("/video-1-mixdown.mp4"), [] { return false; });
        writeBytes(take + QStringLiteral("/meta.json"),
                   vl::recording::testing::takeMeta(QStringLiteral("2025-03-04T09:15:02Z"), 1, true, 10));
        writeBytes(take + QStringLiteral("/input-1.json"),
                   recorderInputTrack(1920, 1080, 60,
                                      {{1, 300, 300}, {3, 292, 208}, {4.5, 1, 1}, {6, 1000, 500}, {8, 1727, 971}},
                                      {{2.5, 400, 400, Button::left, Phase::down}, {2.7, 400, 400, Button::left, Phase::up},
                                       {4.2, 10, 10, Button::right, Phase::down}},
                                      {{3.5, {"⌃", "C"}, QStringLiteral("Copy")}, {4.6, {"⌃", "V"}, std::nullopt}}));
        RecordingVideo video{movie, take + QStringLiteral("/video-1-mixdown.mp4"), 1920, 1080,
                             {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}, 10,
                             take + QStringLiteral("/input-1.json")};
        return RecordingCapture{take, {video}, 10};
    }

    QTemporaryDir dir;
    QString take;
    vl::platform::LibavEditTranscoder transcoder;
    vl::platform::LibavMediaSystem media;
    RecordingExportEnvironment env;
    QStringList discarded;
    std::mutex agentLock;
};

} // namespace

TEST_F(RecordingEditExporterTest, ReferenceEditInPlace)
{
    const RecordingCapture capture = referenceTake();
    ASSERT_FALSE(capture.videos.isEmpty());
    RecordingEdits edits(10, 1);
    ASSERT_TRUE(edits.setTrim(2, 8));
    ASSERT_TRUE(edits.addCut(4, 5));
    ASSERT_TRUE(edits.setCrop(QRectF(0.1, 0.1, 0.8, 0.8), std::nullopt, 0));
    const auto blur = edits.addBlur(vl::recording::RecordingBlurStrength::medium, 0,
                                    QRectF(576.0 / 1920, 324.0 / 1080, 600.0 / 1920, 300.0 / 1080));
    ASSERT_TRUE(blur.has_value());
    edits.moveBlurEdge(*blur, 0, vl::recording::RecordingBlurEnd::start, 3);
    edits.moveBlurEdge(*blur, 0, vl::recording::RecordingBlurEnd::end, 6);
    const QString original = dir.path() + QStringLiteral("/original.mov");
    ASSERT_TRUE(QFile::copy(capture.videos[0].file, original));
    RecordingExportCancellation cancellation;
    std::mutex progressLock;
    QList<double> progress;
    const RecordingCapture result = exporter::exportEdits(
        capture, edits, cancellation,
        [&](double value) {
            std::lock_guard guard(progressLock);
            progress.append(value);
        },
        env);

    ASSERT_EQ(result.videos.size(), 1);
    EXPECT_EQ(result.videos[0].pixelWidth, 1536);
    EXPECT_EQ(result.videos[0].pixelHeight, 864);
    EXPECT_NEAR(result.duration, 5.0, 1e-9);
    EXPECT_EQ(result.videos[0].audioTracks, capture.videos[0].audioTracks);
    EXPECT_EQ(discarded, QStringList{take});
    EXPECT_EQ(sortedEntries(take), (QStringList{"input-1.json", "meta.json", "video-1-mixdown.mp4", "video-1.mov"}));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress[progress.size() - 2], 0.85 + 1e-9);

    const QJsonObject movie = probe(take + QStringLiteral("/video-1.mov"));
    const QJsonArray streams = movie[QStringLiteral("streams")].toArray();
    ASSERT_EQ(streams.size(), 3);
    EXPECT_EQ(streams[0][QStringLiteral("codec_name")].toString(), QStringLiteral("h264"));
    EXPECT_EQ(streams[0][QStringLiteral("width")].toInt(), 1536);
    EXPECT_EQ(streams[0][QStringLiteral("height")].toInt(), 864);
    EXPECT_EQ(streams[0][QStringLiteral("r_frame_rate")].toString(), QStringLiteral("30/1"));
    EXPECT_EQ(streams[0][QStringLiteral("nb_frames")].toString(), QStringLiteral("150"));
    EXPECT_EQ(streams[0][QStringLiteral("color_primaries")].toString(), QStringLiteral("bt709"));
    EXPECT_EQ(streams[1][QStringLiteral("codec_name")].toString(), QStringLiteral("aac"));
    EXPECT_EQ(streams[1][QStringLiteral("channels")].toInt(), 1);
    EXPECT_EQ(streams[2][QStringLiteral("channels")].toInt(), 2);
    EXPECT_NEAR(movie[QStringLiteral("format")][QStringLiteral("duration")].toString().toDouble(), 5.0, 0.05);
    const QJsonObject mixdown = probe(take + QStringLiteral("/video-1-mixdown.mp4"));
    EXPECT_NEAR(mixdown[QStringLiteral("format")][QStringLiteral("duration")].toString().toDouble(), 5.0, 0.06);

    // Recording time 3.0 (edited 1.0) is inside the blur, 6.0 (edited 3.0) is its excluded end.
    auto reader = media.openFrameReader(take + QStringLiteral("/video-1.mov"));
    const QImage blurred = *reader->frameAt(1.0);
    const QImage clear = *reader->frameAt(3.0);
    blurred.save(vl::test::screenshotPath(QStringLiteral("recording-edit-exported-frame")));
    const QRect area(576 - 192, 324 - 108, 600, 300);
    const double inside = blockSpread(blurred, area, 28);
    const double outside = blockSpread(clear, area, 28);
    EXPECT_LT(inside, 12) << inside;
    EXPECT_GT(outside, 3 * inside + 10) << outside;

    // Outside the blur every picture is the source's crop at its recording time, in the same
    // colours whether or not a blur shows on it: before the blur, under it, after the cut.
    auto source = media.openFrameReader(original);
    const struct {
        double edited;
        double recording;
    } times[] = {{0.5, 2.5}, {1.5, 3.5}, {3.5, 6.5}, {4.5, 7.5}};
    for (const auto& time : times) {
        const QImage exported = *reader->frameAt(time.edited);
        const QImage expected = source->frameAt(time.recording)->copy(QRect(192, 108, 1536, 864));
        const double same = meanDifference(exported, expected, area);
        EXPECT_LT(same, 3.0) << "edited time " << time.edited;
        // The picture a tenth of a second later differs more: the slot shows its own moment.
        const QImage later = source->frameAt(time.recording + 0.1)->copy(QRect(192, 108, 1536, 864));
        EXPECT_GT(meanDifference(exported, later, area), same + 2.0) << "edited time " << time.edited;
    }

    const QJsonObject meta = QJsonDocument::fromJson(readBytes(take + QStringLiteral("/meta.json"))).object();
    EXPECT_DOUBLE_EQ(meta[QStringLiteral("duration")].toDouble(), 5.0);
    EXPECT_EQ(sortedEntries(take).filter(QStringLiteral(".editing.")).size(), 0);
    EXPECT_EQ(meta[QStringLiteral("videos")][0][QStringLiteral("width")].toInt(), 1536);
    EXPECT_EQ(meta[QStringLiteral("videos")][0][QStringLiteral("tracks")].toArray(), (QJsonArray{"video", "microphone", "systemAudio"}));
    EXPECT_EQ(meta[QStringLiteral("videos")][0][QStringLiteral("input")].toString(), QStringLiteral("input-1.json"));
    ASSERT_EQ(result.videos[0].input, std::optional(take + QStringLiteral("/input-1.json")));
    // The recorder's own track, re-timed onto the kept 2-4 and 5-8 s and moved into the crop at
    // (192, 108); what lies in the trim or the cut is gone.
    const InputTrack input = InputTrack::decoded(readBytes(take + QStringLiteral("/input-1.json")));
    EXPECT_EQ(input.width, 1536);
    EXPECT_EQ(input.height, 864);
    EXPECT_EQ(input.framesPerSecond, 60);
    EXPECT_TRUE(input.clicksSaved);
    EXPECT_TRUE(input.shortcutsSaved);
    EXPECT_EQ(input.pointer, (QList<InputTrack::Pointer>{{1, 100, 100}, {3, 808, 392}, {5, 1535, 863}}));
    EXPECT_EQ(input.clicks, (QList<InputTrack::Click>{{0.5, 208, 292, Button::left, Phase::down},
                                                      {0.7, 208, 292, Button::left, Phase::up}}));
    EXPECT_EQ(input.shortcuts, (QList<InputTrack::Shortcut>{{1.5, {"⌃", "C"}, QStringLiteral("Copy")}}));
}

TEST_F(RecordingEditExporterTest, PlaybackShowsTheEditedFrame)
{
    const RecordingCapture capture = referenceTake();
    ASSERT_FALSE(capture.videos.isEmpty());
    RecordingEdits edits(10, 1);
    ASSERT_TRUE(edits.setTrim(2, 8));
    ASSERT_TRUE(edits.addCut(4, 5));
    const auto description = transcoder.describe(capture.videos[0].file);
    const auto plan = vl::recording::RecordingEditPlan::make(edits, 0, true, description.duration, QSizeF(description.size),
                                                             description.minFrameDuration, description.nominalFrameRate);
    EXPECT_DOUBLE_EQ(plan.duration(), 5);
    EXPECT_EQ(plan.framesPerSecond, 30);
    auto edited = media.openFrameReader(capture.videos[0].file);
    auto plain = media.openFrameReader(capture.videos[0].file);
    // Edited time 2.5 shows recording time 5.5; 0 shows 2.
    EXPECT_EQ(vl::recording::editedFrameAt(*edited, plan, 2.5), *plain->frameAt(5.5));
    EXPECT_EQ(vl::recording::editedFrameAt(*edited, plan, 0), *plain->frameAt(2.0));
}

TEST_F(RecordingEditExporterTest, CancelAndFailuresLeaveTheTakeAsItWas)
{
    const RecordingCapture capture = referenceTake();
    ASSERT_FALSE(capture.videos.isEmpty());
    const QByteArray movie = readBytes(capture.videos[0].file);
    const QByteArray meta = readBytes(take + QStringLiteral("/meta.json"));
    RecordingEdits edits(10, 1);
    ASSERT_TRUE(edits.setTrim(1, 9));
    const auto expectUnchanged = [&](const char* name) {
        EXPECT_EQ(readBytes(capture.videos[0].file), movie) << name;
        EXPECT_EQ(readBytes(take + QStringLiteral("/meta.json")), meta) << name;
        EXPECT_EQ(sortedEntries(take), (QStringList{"input-1.json", "meta.json", "video-1-mixdown.mp4", "video-1.mov"})) << name;
    };
    const auto failure = [&](RecordingExportCancellation& cancellation, const std::function<void(double)>& progress) {
        try {
            exporter::exportEdits(capture, edits, cancellation, progress, env);
        } catch (const vl::recording::RecordingExportError& error) {
            return std::optional(error.failure());
        }
        return std::optional<RecordingExportFailure>();
    };
    {
        RecordingExportCancellation cancellation;
        EXPECT_EQ(failure(cancellation, [&](double x) { if (x > 0.2) cancellation.cancel(); }), RecordingExportFailure::cancelled);
        expectUnchanged("cancel in the transcode");
    }
    {
        auto broken = env;
        env.mixDown = [](const QString&, const QString&, const std::function<bool()>&) {
            throw vl::platform::MediaError(vl::platform::MediaError::Kind::failed, "no mixdown");
        };
        RecordingExportCancellation cancellation;
        EXPECT_EQ(failure(cancellation, {}), RecordingExportFailure::failed);
        expectUnchanged("mixdown fails");
        env = broken;
    }
    {
        writeBytes(vl::recording::markedPath(capture.videos[0].file, QStringLiteral("editing")), "left from an earlier attempt");
        auto missing = capture;
        missing.videos[0].file = take + QStringLiteral("/video-9.mov");
        RecordingExportCancellation cancellation;
        try {
            exporter::exportEdits(missing, edits, cancellation, {}, env);
            ADD_FAILURE();
        } catch (const vl::recording::RecordingExportError& error) {
            EXPECT_EQ(error.failure(), RecordingExportFailure::recordingMissing);
        }
        QFile::remove(vl::recording::markedPath(capture.videos[0].file, QStringLiteral("editing")));
    }
    {
        // Nothing of the display is kept: it stays as recorded and is marked so.
        auto shortTake = capture;
        shortTake.videos[0].duration = 0.5;
        RecordingExportCancellation cancellation;
        QList<double> progress;
        const auto result = exporter::exportEdits(shortTake, edits, cancellation, [&](double x) { progress.append(x); }, env);
        EXPECT_EQ(progress, QList<double>{1.0});
        EXPECT_EQ(result.videos[0], shortTake.videos[0]);
        EXPECT_EQ(readBytes(capture.videos[0].file), movie);
        EXPECT_TRUE(QJsonDocument::fromJson(readBytes(take + QStringLiteral("/meta.json")))
                        .object()[QStringLiteral("videos")][0][QStringLiteral("leftAsRecorded")]
                        .toBool());
    }
}

namespace {

// The system's file calls, with hooks where a test steps in.
class ExporterSeamFiles final : public vl::foundation::FileManager {
public:
    std::function<void(const QString& from, const QString& to)> beforeRename;
    std::function<void(const QString& path)> afterRemove;
    int writeError = 0;

    int rename(const QString& from, const QString& to) override
    {
        if (beforeRename)
            beforeRename(from, to);
        return vl::foundation::FileManager::rename(from, to);
    }
    int removeItem(const QString& path) override
    {
        const int result = vl::foundation::FileManager::removeItem(path);
        if (afterRemove)
            afterRemove(path);
        return result;
    }
    int writeAll(int descriptor, const QByteArray& bytes) override
    {
        return writeError != 0 ? writeError : vl::foundation::FileManager::writeAll(descriptor, bytes);
    }
};

// A small take (320x240 at 30 fps, 3 s, a mono and a stereo track) with its mixdown and input track.
RecordingCapture smallExporterTake(const QString& take, vl::platform::LibavMediaSystem& media)
{
    const QString movie = take + QStringLiteral("/video-1.mov");
    if (!runTool(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=3", "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=48000:duration=3", "-f", "lavfi", "-i",
                  "sine=frequency=660:sample_rate=48000:duration=3,aformat=channel_layouts=stereo", "-map", "0", "-map",
                  "1", "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-bf", "0", "-pix_fmt",
                  "yuv420p", "-c:a", "aac", movie}))
        return {};
    media.mixDown(movie, take + QStringLiteral("/video-1-mixdown.mp4"), [] { return false; });
    writeBytes(take + QStringLiteral("/meta.json"), vl::recording::testing::takeMeta(QStringLiteral("2025-03-04T09:15:02Z"), 1, true, 3));
    writeBytes(take + QStringLiteral("/input-1.json"), recorderInputTrack(320, 240, 30, {{1, 30, 30}, {2, 200, 100}}, {}, {}));
    RecordingVideo video{movie, take + QStringLiteral("/video-1-mixdown.mp4"), 320, 240,
                         {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}, 3,
                         take + QStringLiteral("/input-1.json")};
    return RecordingCapture{take, {video}, 3};
}

std::optional<RecordingExportFailure> exportFailureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const vl::recording::RecordingExportError& error) {
        return error.failure();
    }
    return std::nullopt;
}

} // namespace

TEST_F(RecordingEditExporterTest, CancelDuringTheSwapWaitsForItsEnd)
{
    const RecordingCapture capture = smallExporterTake(take, media);
    ASSERT_FALSE(capture.videos.isEmpty());
    const QByteArray movie = readBytes(capture.videos[0].file);
    RecordingEdits edits(3, 1);
    ASSERT_TRUE(edits.setTrim(0.5, 2.5));
    RecordingExportCancellation cancellation;
    ExporterSeamFiles files;
    std::atomic<bool> cancelling = false;
    std::thread canceller;
    files.beforeRename = [&](const QString&, const QString& to) {
        if (canceller.joinable() || !to.contains(QStringLiteral(".original.")))
            return;
        // The first old file set aside: the swap phase is under way. A cancel now waits for it.
        canceller = std::thread([&] {
            cancelling = true;
            cancellation.cancel();
        });
        while (!cancelling)
            std::this_thread::yield();
    };
    auto withSeam = env;
    withSeam.files = &files;
    std::optional<RecordingCapture> result;
    const auto failure = exportFailureOf([&] { result = exporter::exportEdits(capture, edits, cancellation, {}, withSeam); });
    ASSERT_TRUE(canceller.joinable());
    canceller.join();
    EXPECT_FALSE(failure.has_value()) << "a swap under way is never undone by a cancel";
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(cancellation.isCancelled());
    EXPECT_NEAR(result->videos[0].duration, 2.0, 0.05);
    EXPECT_NE(readBytes(capture.videos[0].file), movie);
    EXPECT_EQ(sortedEntries(take), (QStringList{"input-1.json", "meta.json", "video-1-mixdown.mp4", "video-1.mov"}));
}

TEST_F(RecordingEditExporterTest, FailuresAreClassifiedAndLeaveTheTakeAsItWas)
{
    const RecordingCapture capture = smallExporterTake(take, media);
    ASSERT_FALSE(capture.videos.isEmpty());
    const QByteArray movie = readBytes(capture.videos[0].file);
    const QByteArray mixdown = readBytes(*capture.videos[0].mixdown);
    const QByteArray meta = readBytes(take + QStringLiteral("/meta.json"));
    RecordingEdits edits(3, 1);
    ASSERT_TRUE(edits.setTrim(0.5, 2.5));
    const QStringList whole{"input-1.json", "meta.json", "video-1-mixdown.mp4", "video-1.mov"};
    const auto expectUnchanged = [&](const char* name, const QStringList& entries) {
        EXPECT_EQ(readBytes(capture.videos[0].file), movie) << name;
        EXPECT_EQ(readBytes(take + QStringLiteral("/meta.json")), meta) << name;
        EXPECT_EQ(sortedEntries(take), entries) << name;
    };
    {
        // A full disk under libav: the movie's new file is the system's full device.
        ExporterSeamFiles files;
        const QString editing = vl::recording::markedPath(capture.videos[0].file, QStringLiteral("editing"));
        bool planted = false;
        files.afterRemove = [&](const QString& path) {
            if (path == editing && !planted) {
                planted = true;
                QFile::link(QStringLiteral("/dev/full"), editing);
            }
        };
        auto withSeam = env;
        withSeam.files = &files;
        RecordingExportCancellation cancellation;
        EXPECT_EQ(exportFailureOf([&] { exporter::exportEdits(capture, edits, cancellation, {}, withSeam); }),
                  RecordingExportFailure::diskFull);
        ASSERT_TRUE(planted);
        expectUnchanged("disk full in the transcode", whole);
    }
    {
        // A full disk while the re-timed input track is written.
        ExporterSeamFiles files;
        files.writeError = ENOSPC;
        auto withSeam = env;
        withSeam.files = &files;
        RecordingExportCancellation cancellation;
        EXPECT_EQ(exportFailureOf([&] { exporter::exportEdits(capture, edits, cancellation, {}, withSeam); }),
                  RecordingExportFailure::diskFull);
        expectUnchanged("disk full in the input track", whole);
    }
    {
        // Another write error is a plain failure.
        ExporterSeamFiles files;
        files.writeError = EIO;
        auto withSeam = env;
        withSeam.files = &files;
        RecordingExportCancellation cancellation;
        EXPECT_EQ(exportFailureOf([&] { exporter::exportEdits(capture, edits, cancellation, {}, withSeam); }),
                  RecordingExportFailure::failed);
        expectUnchanged("input/output error", whole);
    }
    {
        // A mixdown that the take names but that is gone: the swap cannot set it aside and rolls back.
        ASSERT_TRUE(QFile::remove(*capture.videos[0].mixdown));
        RecordingExportCancellation cancellation;
        EXPECT_EQ(exportFailureOf([&] { exporter::exportEdits(capture, edits, cancellation, {}, env); }),
                  RecordingExportFailure::failed);
        expectUnchanged("missing mixdown", QStringList({"input-1.json", "meta.json", "video-1.mov"}));
        writeBytes(*capture.videos[0].mixdown, mixdown);
    }
}

TEST_F(RecordingEditExporterTest, AnInputTrackThatCannotBeRetimedIsKeptAsItWas)
{
    const RecordingCapture capture = smallExporterTake(take, media);
    ASSERT_FALSE(capture.videos.isEmpty());
    const QString input = take + QStringLiteral("/input-1.json");
    const QByteArray objectSamples = R"({"version": 1, "video": "video-1.mov", "width": 320, "height": 240,
        "framesPerSecond": 30, "clicksSaved": true, "shortcutsSaved": true,
        "pointer": [{"time": 1, "x": 30, "y": 30}], "clicks": [], "shortcuts": []})";
    for (const QByteArray& bytes : {QByteArray("not json"), QByteArray(R"(["a list, not a track"])"), objectSamples}) {
        SCOPED_TRACE(bytes.toStdString());
        QDir(take).removeRecursively();
        QDir().mkpath(take);
        ASSERT_FALSE(smallExporterTake(take, media).videos.isEmpty());
        writeBytes(input, bytes);
        RecordingEdits edits(3, 1);
        ASSERT_TRUE(edits.setTrim(0.5, 2.5));
        RecordingExportCancellation cancellation;
        vl::support::ScopedLogCapture log;
        const auto result = exporter::exportEdits(capture, edits, cancellation, {}, env);
        EXPECT_EQ(result.videos[0].input, std::optional(input));
        EXPECT_EQ(readBytes(input), bytes);
        const auto video = QJsonDocument::fromJson(readBytes(take + QStringLiteral("/meta.json")))
                               .object()[QStringLiteral("videos")][0]
                               .toObject();
        EXPECT_EQ(video[QStringLiteral("input")].toString(), QStringLiteral("input-1.json"));
        EXPECT_NEAR(video[QStringLiteral("duration")].toDouble(), 2.0, 0.05);
        EXPECT_EQ(sortedEntries(take), (QStringList{"input-1.json", "meta.json", "video-1-mixdown.mp4", "video-1.mov"}));
        EXPECT_EQ(log.messages(QStringLiteral("screencast")).filter(QStringLiteral("stage=export-input-track-decode")).size(), 1)
            << log.messages().join(u'\n').toStdString();
    }
}

TEST_F(RecordingEditExporterTest, TrimsOnKeyFramesCopyTheVideoAsItIs)
{
    // Key frames a second apart: kept ranges from 1 s and from 2 s begin on key frames, one from
    // 1.5 s does not.
    struct Case {
        const char* name;
        double trimStart;
        std::optional<std::pair<double, double>> cut;
        double duration;
        bool copied;
    };
    const Case cases[] = {
        {"trim from a key frame", 1, std::nullopt, 1.5, true},
        {"trim and a cut ending on key frames", 0, std::pair(1.0, 2.0), 1.5, true},
        {"trim between key frames", 1.5, std::nullopt, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(take).removeRecursively();
        QDir().mkpath(take);
        const RecordingCapture capture = smallExporterTake(take, media);
        ASSERT_FALSE(capture.videos.isEmpty());
        const QString source = dir.path() + QStringLiteral("/source.mov");
        QFile::remove(source);
        ASSERT_TRUE(QFile::copy(capture.videos[0].file, source));
        RecordingEdits edits(3, 1);
        ASSERT_TRUE(edits.setTrim(c.trimStart, 2.5));
        if (c.cut) {
            ASSERT_TRUE(edits.addCut(c.cut->first, c.cut->second));
        }
        RecordingExportCancellation cancellation;
        const auto result = exporter::exportEdits(capture, edits, cancellation, {}, env);
        EXPECT_NEAR(result.videos[0].duration, c.duration, 1e-6);
        const auto streams = probe(capture.videos[0].file)[QStringLiteral("streams")].toArray();
        ASSERT_EQ(streams.size(), 3);
        EXPECT_EQ(streams[0][QStringLiteral("codec_name")].toString(), QStringLiteral("h264"));
        EXPECT_EQ(streams[0][QStringLiteral("nb_frames")].toString().toInt(), int(std::lround(c.duration * 30)));
        EXPECT_NEAR(streams[0][QStringLiteral("duration")].toString().toDouble(), c.duration, 0.04);
        EXPECT_EQ(streams[1][QStringLiteral("codec_name")].toString(), QStringLiteral("aac"));
        auto edited = media.openFrameReader(capture.videos[0].file);
        auto original = media.openFrameReader(source);
        // Half a frame past a frame time, clear of rounding at frame boundaries.
        for (const double t : {0.1 + 1.0 / 60, 0.7 + 1.0 / 60, 1.2 + 1.0 / 60}) {
            if (t >= c.duration)
                continue;
            const double sourceTime = c.cut ? (t < 1 ? t : t + 1) : c.trimStart + t;
            const auto a = edited->frameAt(t);
            const auto b = original->frameAt(sourceTime);
            ASSERT_TRUE(a && b);
            // Copied pictures decode to exactly the source's; encoded ones never do bit for bit.
            EXPECT_EQ(*a == *b, c.copied) << t;
            EXPECT_EQ(a->size(), b->size());
        }
        EXPECT_EQ(sortedEntries(take), (QStringList{"input-1.json", "meta.json", "video-1-mixdown.mp4", "video-1.mov"}));
    }
}

// The pictures are decoded and edited on a thread of their own while the caller encodes: the same
// edit written twice gives the same bytes (no picture out of order or written over while
// queued), and an edit that fails part-way fails the transcode and leaves no file.
TEST_F(RecordingEditExporterTest, EditedPicturesReachTheEncoderInOrder)
{
    const QString source = dir.path() + QStringLiteral("/source.mov");
    ASSERT_TRUE(makeReferenceMovie(source, 3));
    vl::recording::RecordingFrameEditor editor{
        QSize(1920, 1080), QRect(192, 108, 1536, 864), {{QRect(576, 324, 600, 300), 28, {0.5, 1.5}}}};
    vl::platform::EditTranscodeRequest request;
    request.source = source;
    request.kept = {{0.2, 1.0}, {1.4, 2.6}};
    request.framesPerSecond = 30;
    request.outputSize = QSize(1536, 864);
    request.audioTracks = {0, 1};
    std::atomic<int> edited = 0;
    request.editFrame = [&](const QImage& frame, double t) {
        ++edited;
        return editor.apply(frame, t);
    };
    QByteArray first;
    for (const QString& name : {QStringLiteral("a.mov"), QStringLiteral("b.mov")}) {
        request.destination = dir.path() + QStringLiteral("/") + name;
        edited = 0;
        const auto result = transcoder.transcode(request);
        EXPECT_NEAR(result.duration, 2.0, 1e-9);
        EXPECT_EQ(edited.load(), 60) << name.toStdString();
        const QByteArray bytes = readBytes(request.destination);
        ASSERT_FALSE(bytes.isEmpty());
        if (first.isEmpty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "the second transcode wrote other bytes";
    }
    EXPECT_EQ(probe(dir.path() + QStringLiteral("/a.mov"))[QStringLiteral("streams")][0][QStringLiteral("nb_frames")].toString(),
              QStringLiteral("60"));

    struct Case {
        const char* name;
        int failingFrame;
        bool cancels;
    };
    for (const Case c : {Case{"first picture fails", 1, false}, Case{"a later picture fails", 40, false},
                         Case{"cancelled part-way", 25, true}}) {
        request.destination = dir.path() + QStringLiteral("/failed.mov");
        edited = 0;
        std::atomic<bool> cancel = false;
        request.isCancelled = [&] { return cancel.load(); };
        request.editFrame = [&](const QImage& frame, double t) {
            if (++edited == c.failingFrame) {
                if (!c.cancels)
                    throw vl::platform::MediaError(vl::platform::MediaError::Kind::failed, "edit failed");
                cancel = true;
            }
            return editor.apply(frame, t);
        };
        try {
            transcoder.transcode(request);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const vl::platform::MediaError& error) {
            EXPECT_EQ(error.kind(), c.cancels ? vl::platform::MediaError::Kind::cancelled : vl::platform::MediaError::Kind::failed)
                << c.name;
        }
        EXPECT_FALSE(QFile::exists(request.destination)) << c.name;
    }
}
