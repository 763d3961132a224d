// The recording engine's speed: one 1080p frame converted and encoded (both presets), a take of
// 1080p30 frames with both audio sources written and mixed down, and the screen-change scan of a
// ten-minute movie.
#include "platform/capture/simulated_capture_system.h"
#include "platform/media/linux/libav_media_system.h"
#include "platform/media/linux/libav_movie_sink.h"
#include "platform/media/linux/libav_transcode.h"
#include "recording/engine/scan/screen_scan.h"
#include "recording/engine/transcript/recording_track_audio_reader.h"
#include "recording/engine/transcript/recording_transcriber.h"
#include "recording/engine/writing/recording_movie_writer.h"

#include "bench_application.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Frames that differ from one another (a moving bar over the generated desktop), as a screen does.
QList<QImage> benchFrames(QSize size, int count)
{
    const QImage desktop = vl::platform::SimulatedCaptureSystem::generatedDesktop(size, 0);
    QList<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage frame = desktop.copy();
        QPainter painter(&frame);
        painter.fillRect(QRect((i * 37) % size.width(), size.height() / 3, size.width() / 6, size.height() / 8),
                         QColor::fromHsv((i * 11) % 360, 200, 220));
        painter.drawText(QPointF(40, 40 + (i % 20) * 20), QStringLiteral("frame %1").arg(i));
        frames.append(frame);
    }
    return frames;
}

// Forgets the peak resident memory so far (the frames the benchmark prepared count before it).
void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Peak resident memory of this process, in MB.
double peakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// One 1080p frame through the BGRA to BT.709 conversion and libx264: 30 fps picks superfast,
// 60 fps (above 1080p30's pixel rate) ultrafast. Time per frame over a run of frames.
void BM_ConvertAndEncode1080p(benchmark::State& state)
{
    const int fps = int(state.range(0));
    vl::bench::benchApplication();
    const QList<QImage> frames = benchFrames({1920, 1080}, 60);
    QTemporaryDir dir;
    vl::platform::MovieSinkSettings settings;
    settings.file = dir.filePath("bench.mov");
    settings.width = 1920;
    settings.height = 1080;
    settings.framesPerSecond = fps;
    settings.videoBitRate = vl::recording::videoCodec(1920, 1080, fps).bitRate;
    settings.videoQueueDepth = 1;
    auto sink = vl::platform::makeLibavMovieSink(settings);
    int index = 0;
    for (auto _ : state) {
        while (!sink->isVideoReady())
            std::this_thread::yield();
        sink->appendVideo(frames[index % frames.size()], double(index) / fps, 1.0 / fps);
        ++index;
    }
    sink->finish();
    state.SetLabel(vl::platform::x264Preset(1920, 1080, fps));
    state.SetItemsProcessed(index);
}
BENCHMARK(BM_ConvertAndEncode1080p)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

// A take of `minutes` of 1080p30 with microphone and system audio, written as fast as the encoder
// takes it; then the stop (finish) and the mixdown. Reports peak memory and the mixdown's speed.
// `followed`: the mixdown follows the movie as it is written (as the program's takes do), so the
// stop finishes it instead of mixing the whole take.
void benchTakeWriteStopAndMixdown(benchmark::State& state, bool followed)
{
    vl::bench::benchApplication();
    const double minutes = double(state.range(0)) / 10.0;
    // A few distinct pictures (8 MB each), shown in turn.
    const QList<QImage> frames = benchFrames({1920, 1080}, 4);
    for (auto _ : state) {
        resetPeakResident();
        QTemporaryDir dir;
        auto media = std::make_shared<vl::platform::LibavMediaSystem>();
        vl::recording::MediaRecordingWriterFactory factory(media);
        vl::recording::RecordingMovieWriterSettings settings;
        settings.file = dir.filePath("video-1.mov");
        settings.pixelWidth = 1920;
        settings.pixelHeight = 1080;
        settings.audioSources = {vl::recording::RecordingAudioSource::microphone,
                                 vl::recording::RecordingAudioSource::systemAudio};
        settings.waitsForTheEncoder = true;
        auto writer = factory.makeWriter(settings, [] {});
        const QString mixdown = dir.filePath("video-1-mixdown.mp4");
        if (followed)
            factory.followMixdown(settings.file, mixdown);
        const int frameCount = int(minutes * 60 * 30);
        const vl::platform::AudioFormat mono{48000, 1, vl::platform::AudioSampleType::float32};
        const vl::platform::AudioFormat stereo{48000, 2, vl::platform::AudioSampleType::float32};
        QByteArray monoBytes(480 * 4, 0);
        QByteArray stereoBytes(480 * 8, 0);
        for (int i = 0; i < 480; ++i) {
            const float v = float(0.25 * std::sin(2 * M_PI * 440 * i / 48000.0));
            memcpy(monoBytes.data() + i * 4, &v, 4);
            memcpy(stereoBytes.data() + i * 8, &v, 4);
            memcpy(stereoBytes.data() + i * 8 + 4, &v, 4);
        }
        qint64 audioBuffers = 0;
        for (int i = 0; i < frameCount; ++i) {
            const double t = 100.0 + i / 30.0;
            writer->appendVideo({frames[i % frames.size()], t});
            while (audioBuffers * 0.01 < (i + 1) / 30.0) {
                const double at = 100.0 + audioBuffers * 0.01;
                writer->appendAudio({{mono, monoBytes}, at}, vl::recording::RecordingAudioSource::microphone);
                writer->appendAudio({{stereo, stereoBytes}, at}, vl::recording::RecordingAudioSource::systemAudio);
                ++audioBuffers;
            }
        }
        const auto stopStart = std::chrono::steady_clock::now();
        const auto result = QCoro::waitFor(writer->finish(100.0 + frameCount / 30.0));
        // The peak of the take itself, before the mixdown adds its own.
        const double takePeak = peakResidentMegabytes();
        const auto mixStart = std::chrono::steady_clock::now();
        QCoro::waitFor(factory.mixDown(settings.file, mixdown));
        const auto end = std::chrono::steady_clock::now();
        const double finishSeconds = std::chrono::duration<double>(mixStart - stopStart).count();
        const double mixSeconds = std::chrono::duration<double>(end - mixStart).count();
        state.counters["stop_with_mixdown_s"] = finishSeconds + mixSeconds;
        state.counters["mixdown_x_realtime"] = result.duration / mixSeconds;
        // The whole process at its peak: libraries, the prepared frames and the writing.
        state.counters["peak_rss_mb"] = peakResidentMegabytes();
        state.counters["take_peak_rss_mb"] = takePeak;
        state.counters["take_s"] = result.duration;
    }
}
void BM_TakeWriteStopAndMixdown(benchmark::State& state) { benchTakeWriteStopAndMixdown(state, false); }
BENCHMARK(BM_TakeWriteStopAndMixdown)->Arg(20)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
void BM_TakeWriteStopAndFollowedMixdown(benchmark::State& state) { benchTakeWriteStopAndMixdown(state, true); }
BENCHMARK(BM_TakeWriteStopAndFollowedMixdown)->Arg(20)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The mixdown of a movie the program recorded (VL_BENCH_TAKE_MOVIE, e.g. a take of
// bench/take_under_load.sh): what the stop waits for after the movie is closed. A real screen's
// video is copied into the mixdown whole; the take above repeats four pictures. Skipped without it.
void BM_MixdownOfARecordedTake(benchmark::State& state)
{
    vl::bench::benchApplication();
    const QString movie = qEnvironmentVariable("VL_BENCH_TAKE_MOVIE");
    if (movie.isEmpty() || !QFile::exists(movie)) {
        state.SkipWithError("VL_BENCH_TAKE_MOVIE names no movie");
        return;
    }
    vl::platform::LibavMediaSystem media;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString mixdown = dir.filePath("video-1-mixdown.mp4");
        const auto start = std::chrono::steady_clock::now();
        media.mixDown(movie, mixdown, [] { return false; });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["mixdown_s"] = seconds;
        state.counters["movie_mb"] = double(QFileInfo(movie).size()) / 1e6;
        state.counters["mixdown_mb"] = double(QFileInfo(mixdown).size()) / 1e6;
    }
}
BENCHMARK(BM_MixdownOfARecordedTake)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The scan of a ten-minute 1080p30 movie (key frame every second), made once by ffmpeg.
void BM_ScanTenMinuteMovie(benchmark::State& state)
{
    const QString movie = QDir::temp().filePath("vellumet-bench-scan-10min.mp4");
    if (!QFile::exists(movie)) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=600",
                                "-c:v", "libx264", "-preset", "ultrafast", "-g", "30", "-threads", "2", movie});
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg could not make the movie");
            return;
        }
    }
    vl::platform::LibavMediaSystem media;
    for (auto _ : state) {
        const auto scan = vl::recording::ScreenScan::scan(media, {movie});
        state.counters["samples"] = double(scan.displays[0].size());
    }
}
BENCHMARK(BM_ScanTenMinuteMovie)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Reading a ten-minute microphone track (AAC, 48 kHz mono) as 16 kHz mono samples, in blocks.
void BM_ReadTenMinuteTrack(benchmark::State& state)
{
    const QString movie = QDir::temp().filePath("vellumet-bench-track-10min.mov");
    if (!QFile::exists(movie)) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=s=320x180:r=1:d=600", "-f",
                                "lavfi", "-i", "sine=f=440:d=600:r=48000", "-c:v", "libx264", "-preset", "ultrafast",
                                "-c:a", "aac", "-b:a", "128k", "-ac", "1", movie});
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg could not make the movie");
            return;
        }
    }
    vl::platform::LibavMediaSystem media;
    vl::recording::RecordingTrackAudioReader reader(media);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qint64 samples = 0;
        reader.readBlocks(movie, 0, [&](std::vector<float>&& block) { samples += qint64(block.size()); });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["x_realtime"] = (double(samples) / 16000.0) / seconds;
    }
}
BENCHMARK(BM_ReadTenMinuteTrack)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Re-encoding ten seconds of a 1080p30 movie with a stereo track into 720p H.264 (veryfast) and
// AAC through the transcode: how many times faster than real time.
void BM_TranscodeTenSeconds1080pTo720p(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.mov");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=10", "-f",
                            "lavfi", "-i", "sine=f=440:d=10:r=48000", "-ac", "2", "-c:v", "libx264", "-preset",
                            "ultrafast", "-c:a", "aac", source});
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    for (auto _ : state) {
        resetPeakResident();
        const auto start = std::chrono::steady_clock::now();
        vl::platform::LibavTranscode transcode(source, dir.filePath("out.mp4"), 10.0, QStringLiteral("bench.transcode"),
                                               {}, {});
        transcode.addVideoPair(0, {QSize(1280, 720), 30, 4000000, QStringLiteral("veryfast"), {}});
        transcode.addAudioPair(0, {2, 48000, 192000});
        transcode.run();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["x_realtime"] = 10.0 / seconds;
        state.counters["peak_MB"] = peakResidentMegabytes();
    }
}
BENCHMARK(BM_TranscodeTenSeconds1080pTo720p)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A session that hears nothing, so the transcription's own cost (reading, stretches, voiced runs)
// is what is measured.
class BenchDeafSession final : public vl::speech::RecordingSpeechSession {
public:
    QCoro::Task<vl::speech::RecordingSpeechTranscript> transcribe(std::shared_ptr<const std::vector<float>>, qint64,
                                                                  std::function<void(double)>) override
    {
        co_return vl::speech::RecordingSpeechTranscript{QStringLiteral("en"), {}};
    }
    QCoro::Task<void> close() override { co_return; }
};
class BenchDeafSpeech final : public vl::speech::RecordingSpeechRecognizing {
public:
    QCoro::Task<std::shared_ptr<vl::speech::RecordingSpeechSession>> openSession() override
    {
        co_return std::make_shared<BenchDeafSession>();
    }
};

// Transcribing a sixty-minute microphone track: the track is read in blocks and handed over in
// stretches, so peak memory stays near that of a short take (the whole track would be 230 MB).
void BM_TranscribeSixtyMinuteTrackMemory(benchmark::State& state)
{
    const QString movie = QDir::temp().filePath("vellumet-bench-track-60min.mov");
    if (!QFile::exists(movie)) {
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "color=s=160x90:r=1:d=3600", "-f",
                                "lavfi", "-i", "sine=f=440:d=3600:r=48000", "-c:v", "libx264", "-preset", "ultrafast",
                                "-c:a", "aac", "-b:a", "64k", "-ac", "1", movie});
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg could not make the movie");
            return;
        }
    }
    auto media = std::make_shared<vl::platform::LibavMediaSystem>();
    auto reader = std::make_shared<vl::recording::RecordingTrackAudioReader>(*media);
    vl::recording::RecordingTranscriber transcriber(std::make_shared<BenchDeafSpeech>(), reader);
    for (auto _ : state) {
        resetPeakResident();
        const double before = peakResidentMegabytes();
        const auto start = std::chrono::steady_clock::now();
        bool done = false;
        vl::recording::RecordingVideo video;
        video.file = movie;
        video.audioTracks = {vl::platform::RecordingAudioSource::microphone};
        video.duration = 3600.0;
        auto task = [&]() -> QCoro::Task<void> {
            co_await transcriber.transcript(video);
            done = true;
        };
        auto running = task();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["x_realtime"] = 3600.0 / seconds;
        state.counters["peak_growth_MB"] = peakResidentMegabytes() - before;
    }
}
BENCHMARK(BM_TranscribeSixtyMinuteTrackMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
