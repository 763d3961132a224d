// The review window's media work on 1080p30 movies with a key frame each second (made once by
// ffmpeg): a frame-exact seek of the player (median and 95th percentile), opening a take to its
// first frame, the filmstrip of a ten-minute take, and painting the trim timeline at 1920 points
// with 24 images, 20 cuts and 3 blur lanes.
#include "bench_application.h"

#include "platform/media/linux/libav_frame_reader.h"
#include "platform/media/linux/libav_movie_player.h"
#include "recording/edit/recording_frame_editor.h"
#include "recording/review/recording_review_model.h"
#include "recording/review/recording_review_playback.h"
#include "recording/review/recording_trim_timeline.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>

namespace {

QTemporaryDir& reviewBenchFolder()
{
    static QTemporaryDir dir;
    return dir;
}

QString reviewBenchMovie(int seconds)
{
    const QString file = reviewBenchFolder().path() + QStringLiteral("/review-1080p30-%1.mp4").arg(seconds);
    if (QFile::exists(file))
        return file;
    const QString d = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=" + d, "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=48000:duration=" + d, "-map", "0", "-map", "1", "-c:v", "libx264", "-preset",
                  "ultrafast", "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "aac", file});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        return {};
    return file;
}

// Runs the event loop until the condition holds (or 30 s pass).
bool reviewBenchWait(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void reportPercentiles(benchmark::State& state, std::vector<double> milliseconds)
{
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["median_ms"] = milliseconds[milliseconds.size() / 2];
    state.counters["p95_ms"] = milliseconds[std::min(milliseconds.size() - 1, size_t(double(milliseconds.size()) * 0.95))];
}

void BM_ReviewPlayerSeek1080p30(benchmark::State& state)
{
    vl::bench::benchApplication();
    qputenv("PULSE_SERVER", "unix:/nonexistent");
    const QString movie = reviewBenchMovie(60);
    if (movie.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    auto player = vl::platform::makeLibavMoviePlayer();
    player->setViewSize(QSize(960, 540));
    bool loaded = false;
    QObject::connect(player.get(), &vl::platform::MoviePlayer::loadFinished, [&](bool ok) { loaded = ok; });
    player->load({movie, {}, {}});
    if (!reviewBenchWait([&] { return loaded; })) {
        state.SkipWithError("the movie did not load");
        return;
    }
    int frames = 0;
    QObject::connect(player.get(), &vl::platform::MoviePlayer::frameChanged, [&] { ++frames; });
    // Scattered times, mid-way between key frames, as a scrubbing user asks for them.
    const double times[] = {37.5, 4.7, 51.9, 22.2, 9.6, 44.4, 2.9, 58.3, 15.5, 30.8};
    std::vector<double> took;
    int i = 0;
    for (auto _ : state) {
        const int before = frames;
        QElapsedTimer timer;
        timer.start();
        player->seek(times[i++ % 10]);
        reviewBenchWait([&] { return frames > before; });
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        took.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    reportPercentiles(state, took);
}
BENCHMARK(BM_ReviewPlayerSeek1080p30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

double reviewBenchProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Resident memory of this process in MiB (VmRSS).
double reviewBenchResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
    }
    return 0;
}

// Five seconds of 1080p30 into a 960 × 540 view, plain and with a crop and a 600 × 300 blur: the
// cores the whole process used while playing (decode thread, filter, scaling, the main thread's
// clock) and the memory it took above what it held before.
void BM_ReviewPlaying1080p30(benchmark::State& state)
{
    vl::bench::benchApplication();
    qputenv("PULSE_SERVER", "unix:/nonexistent");
    const QString movie = reviewBenchMovie(60);
    if (movie.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    const bool edited = state.range(0) == 1;
    double cores = 0;
    double memory = 0;
    for (auto _ : state) {
        const double idle = reviewBenchResidentMiB();
        double peak = idle;
        auto player = vl::platform::makeLibavMoviePlayer();
        player->setViewSize(QSize(960, 540));
        vl::platform::MoviePlayerItem item{movie, {{5, 20}}, {}};
        if (edited) {
            vl::recording::RecordingFrameEditor editor;
            editor.frameSize = QSize(1920, 1080);
            editor.crop = QRect(160, 90, 1600, 900);
            editor.blurs = {{QRect(600, 300, 600, 300), 40, {0, 60}}};
            vl::recording::RecordingReviewPlayback::setFrameFilter(item, editor);
        }
        bool loaded = false;
        QObject::connect(player.get(), &vl::platform::MoviePlayer::loadFinished, [&](bool ok) { loaded = ok; });
        player->load(item);
        reviewBenchWait([&] { return loaded && !player->currentFrame().isNull(); });
        const double cpuBefore = reviewBenchProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        player->play();
        // An event loop that sleeps between events, so that waiting costs no processor time.
        QEventLoop loop;
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] { peak = std::max(peak, reviewBenchResidentMiB()); });
        sample.start(100);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        cores = (reviewBenchProcessCpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
        memory = peak - idle;
        player->pause();
    }
    state.counters["cores"] = cores;
    state.counters["above_idle_MiB"] = memory;
}
BENCHMARK(BM_ReviewPlaying1080p30)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ReviewOpenToFirstFrame1080p30(benchmark::State& state)
{
    vl::bench::benchApplication();
    qputenv("PULSE_SERVER", "unix:/nonexistent");
    const QString movie = reviewBenchMovie(60);
    if (movie.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    std::vector<double> took;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto player = vl::platform::makeLibavMoviePlayer();
        player->setViewSize(QSize(960, 540));
        player->load({movie, {}, {}});
        reviewBenchWait([&] { return !player->currentFrame().isNull(); });
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        took.push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
    reportPercentiles(state, took);
}
BENCHMARK(BM_ReviewOpenToFirstFrame1080p30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReviewFilmstripTenMinutes(benchmark::State& state)
{
    const QString movie = reviewBenchMovie(600);
    if (movie.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    size_t images = 0;
    for (auto _ : state) {
        auto reader = vl::platform::openLibavFrameReader(movie);
        const auto strip = vl::recording::RecordingReviewPlayback::filmstripImages(*reader, reader->duration());
        images = strip ? size_t(strip->size()) : 0;
    }
    state.counters["images"] = double(images);
}
BENCHMARK(BM_ReviewFilmstripTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ReviewTimelinePaint1920(benchmark::State& state)
{
    vl::bench::benchApplication();
    qputenv("PULSE_SERVER", "unix:/nonexistent");
    const QString movie = reviewBenchMovie(60);
    if (movie.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    vl::recording::RecordingCapture take;
    take.folder = reviewBenchFolder().path() + QStringLiteral("/1797400000");
    QDir().mkpath(take.folder);
    vl::recording::RecordingVideo video;
    video.file = movie;
    video.pixelWidth = 1920;
    video.pixelHeight = 1080;
    video.duration = 60;
    take.videos = {video};
    take.duration = 60;
    vl::recording::RecordingReviewModelServices services;
    vl::recording::RecordingReviewModel model(vl::recording::RecordingReviewInput{take}, services);
    model.toggleTool(vl::recording::RecordingEditTool::trim);
    for (int i = 0; i < 20; ++i)
        model.cutSection({1.0 + i * 2.9, 2.0 + i * 2.9});
    for (int i = 0; i < 3; ++i)
        model.addBlur(vl::recording::RecordingBlurStrength::high, 0, QRectF(0.1 * i, 0.1, 0.2, 0.2));
    model.setTrimSelection(vl::recording::RecordingTimeRange{30.2, 31.4});
    vl::recording::RecordingReviewPlayback playback(vl::platform::makeLibavMoviePlayer(),
                                                    [](const QString& file) { return vl::platform::openLibavFrameReader(file); });
    playback.show(video, 0, std::nullopt, true);
    if (!reviewBenchWait([&] { return playback.filmstrip().size() == 24; })) {
        state.SkipWithError("no filmstrip");
        return;
    }
    vl::recording::RecordingTrimTimeline timeline(model, &playback);
    timeline.resize(1920, timeline.height());
    QImage canvas(timeline.size(), QImage::Format_ARGB32_Premultiplied);
    timeline.render(&canvas);
    for (auto _ : state) {
        timeline.render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
    }
    state.counters["ruler_draws"] = timeline.rulerDraws();
}
BENCHMARK(BM_ReviewTimelinePaint1920)->Unit(benchmark::kMillisecond);

} // namespace
