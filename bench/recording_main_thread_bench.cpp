// The main thread's longest wait (the longest gap between two turns of its event loop, measured by
// a 1 ms timer) while recording work runs that the main thread starts:
// - the recordings library loading without its index (rebuilt from the take folders) when the
//   takes were cut short by a quit: no meta.json, a 1080p movie with two sounds and no mixdown
//   each; from load() until its launch check is over (takes described, mixdowns made);
// - a take's 1080p30 movie writer made with both sounds, as a take's folder is made; from the
//   call until a second later.
#include "platform/media/linux/libav_edit_transcoder.h"
#include "platform/media/linux/libav_media_system.h"
#include "platform/user_defaults.h"
#include "recording/edit/recording_folder.h"
#include "recording/edit/recording_library.h"
#include "recording/engine/writing/recording_movie_writer.h"

#include "bench_application.h"
#include "main_thread_wait.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// A 1080p30 movie of `seconds` with a mono and a stereo sound, as a take's movie has them.
bool makeTwoSoundMovie(const QString& file, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds),
                  "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds), "-f",
                  "lavfi", "-i", QStringLiteral("sine=frequency=660:sample_rate=48000:duration=%1").arg(seconds), "-map",
                  "0:v", "-map", "1:a", "-map", "2:a", "-ac:a:1", "2", "-c:v", "libx264", "-preset", "ultrafast", "-c:a",
                  "aac", "-movflags", "frag_keyframe+empty_moov+default_base_moof", "-f", "mov", file});
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

void BM_LibraryLoadWithoutIndexOverTakesCutShort(benchmark::State& state)
{
    vl::bench::benchApplication();
    const int takes = int(state.range(0));
    QTemporaryDir source;
    const QString movie = source.filePath(QStringLiteral("video-1.mov"));
    if (!makeTwoSoundMovie(movie, 10)) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    const auto transcoder = std::make_shared<vl::platform::LibavEditTranscoder>();
    const auto media = std::make_shared<vl::platform::LibavMediaSystem>();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString captures = dir.filePath(QStringLiteral("screengrabs/recordings"));
        for (int i = 0; i < takes; ++i) {
            const QString take = captures + QLatin1Char('/') + QString::number(1741079702 + i);
            QDir().mkpath(take);
            QFile::copy(movie, take + QStringLiteral("/video-1.mov"));
        }
        vl::platform::UserDefaults defaults(dir.filePath(QStringLiteral("config/app.vellumet.json")));
        defaults.set(vl::recording::RecordingLibrary::importedKey, true);
        vl::recording::RecordingLibraryEnvironment env;
        env.storageFile = dir.filePath(QStringLiteral("screengrabs/recordings.json"));
        env.capturesFolder = captures;
        env.posterFolder = dir.filePath(QStringLiteral("cache/RecordingPosters"));
        env.defaults = &defaults;
        env.probe = vl::recording::movieProbe(transcoder);
        env.mixDown = [media](const QString& from, const QString& to, const std::function<bool()>& cancelled) {
            media->mixDown(from, to, cancelled);
        };
        vl::recording::RecordingLibrary library(env);
        bool checked = false;
        QObject::connect(&library, &vl::recording::RecordingLibrary::launchCheckFinished, [&] { checked = true; });
        state.ResumeTiming();
        QElapsedTimer whole;
        whole.start();
        const double wait = vl::bench::longestMainThreadWait([&] { library.load(); }, [&] { return checked; });
        state.counters["main_wait_ms"] = wait;
        state.counters["listed"] = double(library.recordings().size());
        state.counters["load_and_check_s"] = double(whole.elapsed()) / 1000.0;
    }
}
BENCHMARK(BM_LibraryLoadWithoutIndexOverTakesCutShort)->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

void BM_TakeWriterMade1080p30(benchmark::State& state)
{
    vl::bench::benchApplication();
    auto media = std::make_shared<vl::platform::LibavMediaSystem>();
    vl::recording::MediaRecordingWriterFactory factory(media);
    for (auto _ : state) {
        QTemporaryDir dir;
        vl::recording::RecordingMovieWriterSettings settings;
        settings.file = dir.filePath(QStringLiteral("video-1.mov"));
        settings.pixelWidth = 1920;
        settings.pixelHeight = 1080;
        settings.audioSources = {vl::recording::RecordingAudioSource::microphone,
                                 vl::recording::RecordingAudioSource::systemAudio};
        std::shared_ptr<vl::recording::RecordingMovieWriting> writer;
        QElapsedTimer since;
        const double wait = vl::bench::longestMainThreadWait(
            [&] {
                since.start();
                writer = factory.makeWriter(settings, [] {});
            },
            [&] { return since.isValid() && since.elapsed() >= 1000; });
        state.counters["main_wait_ms"] = wait;
        QCoro::waitFor(writer->cancel());
    }
}
BENCHMARK(BM_TakeWriterMade1080p30)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
