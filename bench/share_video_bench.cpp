// The share video's re-encode (the media module's libav backend, linked directly): a ten-second
// 1080p30 take with stereo sound, kept at 1080p, on one and on two processors, and a 4K take
// brought down to 2560 × 1440. The counters: how many times faster than real time it ran, and
// frames per processor second of all its threads.
#include "platform/media/linux/libav_movie_reencode.h"

#include <QProcess>
#include <QSize>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/resource.h>

#include <chrono>

namespace {

constexpr double shareBenchSeconds = 10.0;

// Processor seconds of every thread of the process so far.
double shareBenchProcessorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool makeShareBenchMovie(const QString& file, QSize size)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("testsrc2=s=%1x%2:r=30:d=10").arg(size.width()).arg(size.height()), "-f",
                            "lavfi", "-i", "sine=f=440:d=10:r=48000", "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast",
                            "-pix_fmt", "yuv420p", "-c:a", "aac", file});
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
}

// Keeps the process on the first `count` processors it may use now, and gives the set back.
class ShareBenchProcessors {
public:
    explicit ShareBenchProcessors(int count)
    {
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        m_count = taken;
        sched_setaffinity(0, sizeof chosen, &chosen);
    }
    ~ShareBenchProcessors() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    int count() const { return m_count; }

private:
    cpu_set_t m_saved;
    int m_count = 0;
};

void runShareReencode(benchmark::State& state, QSize source, QSize output, bool scales)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("display-1.mov");
    if (!makeShareBenchMovie(movie, source)) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    // Threads made from here on (the encoder's) inherit the set.
    const ShareBenchProcessors processors(int(state.range(0)));
    for (auto _ : state) {
        vl::platform::MovieReencodeRequest request;
        request.source = movie;
        request.destination = dir.filePath("share.mp4");
        request.duration = shareBenchSeconds;
        request.outputSize = output;
        request.scales = scales;
        request.label = QStringLiteral("bench.share-export");
        const auto start = std::chrono::steady_clock::now();
        const double processorStart = shareBenchProcessorSeconds();
        vl::platform::libavReencodeMovie(request);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // On a machine shared with other work the wall clock says little: frames per processor
        // second is what one whole core would give.
        state.counters["fps_per_core_second"] = shareBenchSeconds * 30 / (shareBenchProcessorSeconds() - processorStart);
        state.counters["x_realtime"] = shareBenchSeconds / seconds;
        state.counters["fps"] = shareBenchSeconds * 30 / seconds;
        state.counters["processors"] = processors.count();
    }
}

void BM_ShareReencode1080p30(benchmark::State& state)
{
    runShareReencode(state, QSize(1920, 1080), QSize(1920, 1080), false);
}
BENCHMARK(BM_ShareReencode1080p30)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ShareReencode4KTo1440p(benchmark::State& state)
{
    runShareReencode(state, QSize(3840, 2160), QSize(2560, 1440), true);
}
BENCHMARK(BM_ShareReencode4KTo1440p)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
