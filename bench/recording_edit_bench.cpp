// Recording edits: the frame editor on a 1080p frame, the recordings index and take-folder scans
// at 1,000 takes, the launch recovery, the edited frame at a time, posters, a trim alone and the
// reference in-place export of a 10 s 1080p60 take.
#include "platform/media/linux/libav_edit_transcoder.h"
#include "platform/media/linux/libav_media_system.h"
#include "recording/edit/recording_edit_exporter.h"
#include "recording/edit/recording_export_files.h"
#include "recording/edit/recording_folder.h"
#include "recording/edit/recording_frame_editor.h"
#include "recording/edit/recording_index_file.h"
#include "recording/edit/recording_poster_frames.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

QImage benchFrame()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < 1080; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 1920; ++x)
            line[x] = qRgb(x & 255, (x / 7 + y / 5) % 2 * 200, y & 255);
    }
    return image;
}

void BM_FrameEditor1080pTwoHighBlursAndCrop(benchmark::State& state)
{
    const QImage frame = benchFrame();
    const vl::recording::RecordingFrameEditor editor{
        QSize(1920, 1080), QRect(192, 108, 1536, 864), {{QRect(300, 200, 600, 300), 40, {0, 10}}, {QRect(600, 350, 600, 300), 40, {0, 10}}}};
    for (auto _ : state)
        benchmark::DoNotOptimize(editor.apply(frame, 1.0));
}
BENCHMARK(BM_FrameEditor1080pTwoHighBlursAndCrop)->Unit(benchmark::kMillisecond);

void writeTake(const QString& folder, int i)
{
    QDir().mkpath(folder);
    QFile meta(folder + QStringLiteral("/meta.json"));
    meta.open(QIODevice::WriteOnly);
    meta.write(QStringLiteral(R"({"version": 1, "startedAt": "2025-03-04T09:15:%1Z", "target": "display", "duration": 12.5,
        "displayCount": 1, "videos": [{"file": "video-1.mov", "width": 1920, "height": 1080, "tracks": ["video"]}]})")
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .toUtf8());
}

struct ThousandTakes {
    QTemporaryDir dir;
    QList<vl::recording::IndexedRecording> entries;
    ThousandTakes()
    {
        for (int i = 0; i < 1000; ++i) {
            const QString folder = dir.path() + QStringLiteral("/") + QString::number(1741079702LL + i);
            writeTake(folder, i);
            QFile(folder + QStringLiteral("/.video-1.editing.mov")).open(QIODevice::WriteOnly);
        }
        for (const auto& found : vl::recording::RecordingFolder::takeFolders({dir.path()}))
            entries.append(vl::recording::IndexedRecording::make(QUuid::createUuid(), found.folder, found.structure));
    }
};

ThousandTakes& thousandTakes()
{
    static ThousandTakes takes;
    return takes;
}

void BM_IndexDecodeAndSort1000(benchmark::State& state)
{
    const QByteArray bytes = vl::recording::RecordingIndexFile::encode(1, thousandTakes().entries);
    for (auto _ : state) {
        auto outcome = vl::recording::RecordingIndexFile::decode(bytes);
        std::stable_sort(outcome.entries.begin(), outcome.entries.end(),
                         [](const auto& a, const auto& b) { return a.startedAt > b.startedAt; });
        for (auto& entry : outcome.entries)
            entry.isMissing = !QFile::exists(entry.videoFiles().value(0));
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_IndexDecodeAndSort1000)->Unit(benchmark::kMillisecond);

void BM_ScanTakeFolders1000(benchmark::State& state)
{
    const QString folder = thousandTakes().dir.path();
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::recording::RecordingFolder::takeFolders({folder}));
}
BENCHMARK(BM_ScanTakeFolders1000)->Unit(benchmark::kMillisecond);

void BM_RecoveryWithNothingToDo1000(benchmark::State& state)
{
    QTemporaryDir dir;
    for (int i = 0; i < 1000; ++i)
        writeTake(dir.path() + QStringLiteral("/") + QString::number(1741079702LL + i), i);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vl::recording::RecordingExportFiles::recoverInterruptedExports(dir.path(), vl::foundation::FileManager::standard()));
}
BENCHMARK(BM_RecoveryWithNothingToDo1000)->Unit(benchmark::kMillisecond);

// User and system time of every thread of this process so far.
double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A movie made once by ffmpeg: key frames a second apart, a mono and a stereo track.
QString benchMovie(const QString& size, int rate, int seconds)
{
    static QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/%1-%2-%3.mov").arg(size).arg(rate).arg(seconds);
    if (QFile::exists(file))
        return file;
    const QString d = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=" + QString::number(rate) + ":duration=" + d,
                  "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + d, "-f", "lavfi", "-i",
                  "sine=frequency=660:sample_rate=48000:duration=" + d + ",aformat=channel_layouts=stereo", "-map", "0", "-map", "1",
                  "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-g", QString::number(rate), "-bf", "0", "-pix_fmt",
                  "yuv420p", "-c:a", "aac", file});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0)
        return {};
    return file;
}

void BM_EditedFrameAt1080p30(benchmark::State& state)
{
    const QString movie = benchMovie(QStringLiteral("1920x1080"), 30, 20);
    if (movie.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    vl::platform::LibavEditTranscoder transcoder;
    vl::platform::LibavMediaSystem media;
    vl::recording::RecordingEdits edits(20, 1);
    edits.setTrim(1, 19);
    edits.addCut(6, 9);
    edits.setCrop(QRectF(0.1, 0.1, 0.8, 0.8), std::nullopt, 0);
    edits.addBlur(vl::recording::RecordingBlurStrength::high, 0, QRectF(0.3, 0.3, 0.3, 0.3));
    const auto d = transcoder.describe(movie);
    const auto plan = vl::recording::RecordingEditPlan::make(edits, 0, true, d.duration, QSizeF(d.size), d.minFrameDuration,
                                                             d.nominalFrameRate);
    auto reader = media.openFrameReader(movie);
    // Scattered times, as a scrubbing user asks for them.
    const double times[] = {7.3, 1.2, 12.8, 4.4, 0.5, 14.1, 9.9, 3.3};
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::recording::editedFrameAt(*reader, plan, times[i++ % 8]));
}
BENCHMARK(BM_EditedFrameAt1080p30)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first frame a newly opened movie shows, far into it (the review opening at a saved time).
void BM_EditedFrameAtFirstRead1080p30(benchmark::State& state)
{
    const QString movie = benchMovie(QStringLiteral("1920x1080"), 30, 20);
    if (movie.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    vl::platform::LibavEditTranscoder transcoder;
    vl::platform::LibavMediaSystem media;
    vl::recording::RecordingEdits edits(20, 1);
    edits.setTrim(1, 19);
    edits.addCut(6, 9);
    edits.setCrop(QRectF(0.1, 0.1, 0.8, 0.8), std::nullopt, 0);
    edits.addBlur(vl::recording::RecordingBlurStrength::high, 0, QRectF(0.3, 0.3, 0.3, 0.3));
    const auto d = transcoder.describe(movie);
    const auto plan = vl::recording::RecordingEditPlan::make(edits, 0, true, d.duration, QSizeF(d.size), d.minFrameDuration,
                                                             d.nominalFrameRate);
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        auto reader = media.openFrameReader(movie);
        benchmark::DoNotOptimize(vl::recording::editedFrameAt(*reader, plan, 12.8));
    }
    // The decoder's threads too, in milliseconds a frame.
    state.counters["processCpuMs"] = (processCpuSeconds() - cpuBefore) * 1000 / double(state.iterations());
}
BENCHMARK(BM_EditedFrameAtFirstRead1080p30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Poster(benchmark::State& state)
{
    const QString movie = benchMovie(state.range(0) == 4 ? QStringLiteral("3840x2160") : QStringLiteral("1920x1080"), 30, 2);
    if (movie.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    vl::platform::LibavEditTranscoder transcoder;
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::recording::RecordingPosterFrames::jpegData(transcoder.firstFrame(movie, QSize(640, 640))));
}
BENCHMARK(BM_Poster)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrimOnly1080p30RealTimeFactor(benchmark::State& state)
{
    const QString movie = benchMovie(QStringLiteral("1920x1080"), 30, 20);
    if (movie.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    QTemporaryDir dir;
    vl::platform::LibavEditTranscoder transcoder;
    vl::recording::RecordingEdits edits(20, 1);
    edits.setTrim(2, 18);
    const auto d = transcoder.describe(movie);
    const auto plan = vl::recording::RecordingEditPlan::make(edits, 0, true, d.duration, QSizeF(d.size), d.minFrameDuration,
                                                             d.nominalFrameRate);
    vl::platform::EditTranscodeRequest request;
    request.source = movie;
    request.destination = dir.path() + QStringLiteral("/out.mov");
    for (const auto& r : plan.kept)
        request.kept.append({r.start, r.end});
    request.framesPerSecond = plan.framesPerSecond;
    request.outputSize = plan.outputSize;
    request.videoBitRate = 5000000;
    request.audioTracks = {0, 1};
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        transcoder.transcode(request);
        seconds += timer.elapsed() / 1000.0;
    }
    // Seconds of footage written per second of work.
    state.counters["realTimeFactor"] = plan.duration() * double(state.iterations()) / seconds;
}
BENCHMARK(BM_TrimOnly1080p30RealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Exports `edits` in place over copies of `source` (a take of one display with a microphone and
// the computer's sound, and its mixdown), one take folder per iteration; gives the processor
// seconds of an export, every thread's (decoding, encoding, the mixdown).
double exportInPlace(benchmark::State& state, const QString& source, const vl::recording::RecordingEdits& edits,
                     int width, int height, double seconds)
{
    QTemporaryDir dir;
    vl::platform::LibavEditTranscoder transcoder;
    vl::platform::LibavMediaSystem media;
    vl::recording::RecordingExportEnvironment env;
    env.transcoder = &transcoder;
    env.mixDown = [&](const QString& from, const QString& to, const std::function<bool()>& cancelled) {
        media.mixDown(from, to, cancelled);
    };
    int round = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString take = dir.path() + QStringLiteral("/") + QString::number(1741079702LL + round++);
        QDir().mkpath(take);
        QFile::copy(source, take + QStringLiteral("/video-1.mov"));
        media.mixDown(take + QStringLiteral("/video-1.mov"), take + QStringLiteral("/video-1-mixdown.mp4"), [] { return false; });
        vl::recording::RecordingCapture capture{
            take,
            {vl::recording::RecordingVideo{take + QStringLiteral("/video-1.mov"), take + QStringLiteral("/video-1-mixdown.mp4"),
                                           width, height,
                                           {vl::recording::RecordingAudioSource::microphone,
                                            vl::recording::RecordingAudioSource::systemAudio},
                                           seconds}},
            seconds};
        vl::recording::RecordingExportCancellation cancellation;
        const double cpuBefore = processCpuSeconds();
        state.ResumeTiming();
        benchmark::DoNotOptimize(vl::recording::RecordingEditExporter::exportEdits(capture, edits, cancellation, {}, env));
        state.PauseTiming();
        cpuSeconds += processCpuSeconds() - cpuBefore;
        state.ResumeTiming();
    }
    return cpuSeconds / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_ReferenceEdit(benchmark::State& state)
{
    const QString source = benchMovie(QStringLiteral("1920x1080"), 60, 10);
    if (source.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the reference movie");
        return;
    }
    vl::recording::RecordingEdits edits(10, 1);
    edits.setTrim(2, 8);
    edits.addCut(4, 5);
    edits.setCrop(QRectF(0.1, 0.1, 0.8, 0.8), std::nullopt, 0);
    const auto id = edits.addBlur(vl::recording::RecordingBlurStrength::medium, 0,
                                  QRectF(576.0 / 1920, 324.0 / 1080, 600.0 / 1920, 300.0 / 1080));
    edits.moveBlurEdge(*id, 0, vl::recording::RecordingBlurEnd::start, 3);
    edits.moveBlurEdge(*id, 0, vl::recording::RecordingBlurEnd::end, 6);
    // Every thread's work, which two cores share: on a loaded machine this says more than the wall
    // time.
    state.counters["processCpuS"] = exportInPlace(state, source, edits, 1920, 1080, 10);
    // This process alone (ffmpeg, which made the source, is a child and not counted).
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakRssMiB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_ReferenceEdit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A take of a window (820x480, 20 s, 30 fps, both sounds) trimmed between key frames and
// exported in place, as a user's first edit is: the time and the processor time of the export.
// bench/export_side_by_side.sh sets the same export beside ffmpeg with the same settings.
void BM_TrimmedWindowTakeExport(benchmark::State& state)
{
    const QString source = benchMovie(QStringLiteral("820x480"), 30, 20);
    if (source.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the take");
        return;
    }
    vl::recording::RecordingEdits edits(20, 1);
    edits.setTrim(1.3, 18.7);
    state.counters["processCpuS"] = exportInPlace(state, source, edits, 820, 480, 20);
}
BENCHMARK(BM_TrimmedWindowTakeExport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
