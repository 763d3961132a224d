// The main thread's longest wait (the longest gap between two turns of its event loop, measured by
// a 1 ms timer) while a review keeps a take of 1 GiB and ScreenGrabs copies its folder where the
// desktop keeps screenshots: from the review's outcome until the notice that names where the copy
// went. The folders lie in the temporary folder (on a file system that cannot clone, such as ext4,
// the folder is copied and compared byte by byte). The take's movie is written once and stays in
// the page cache, as a take just recorded does. The counters are the worst of the runs.
#include "capabilities/screengrabs/history/screengrab_history.h"
#include "framework/notices/notch_notice_presenting.h"

#include "bench_application.h"
#include "main_thread_wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace {

class CopiesBenchNotices final : public vl::app::NotchNoticePresenting {
public:
    std::optional<qint64> notify(const QString& message, const QString&, const QColor&, const std::optional<QString>&,
                                 std::optional<double>) override
    {
        shown << message;
        return 1;
    }
    QStringList shown;
};

// A take's folder as a review keeps it: a movie of `bytes`, its mixdown, input track and record.
bool writeCopiesBenchTake(const QString& folder, qint64 bytes)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile movie(folder + QStringLiteral("/video-1.mov"));
    if (!movie.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qint64 written = 0; written < bytes; written += block.size()) {
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        if (movie.write(block) != block.size())
            return false;
    }
    movie.close();
    for (const auto& [name, text] : {std::pair{"video-1-mixdown.mp4", "mixed"}, std::pair{"input-1.json", "{\"clicks\":[]}"},
                                     std::pair{"meta.json", "{\"version\":1}"}}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
            return false;
    }
    return true;
}

void BM_KeptTakeCopiedWhereScreenshotsGo(benchmark::State& state)
{
    vl::bench::benchApplication();
    const qint64 bytes = qint64(state.range(0)) << 20;
    QTemporaryDir dir;
    const QString take = dir.filePath(QStringLiteral("recordings/1767225600"));
    if (!writeCopiesBenchTake(take, bytes)) {
        state.SkipWithError("the take could not be written");
        return;
    }
    const QString copies = dir.filePath(QStringLiteral("Pictures/Screenshots"));
    CopiesBenchNotices notices;
    vl::screengrabs::ScreengrabHistory::Environment environment;
    environment.copies.emplace([copies] { return copies; }, vl::foundation::FileManager::standard());
    environment.notices = &notices;
    vl::screengrabs::ScreengrabHistory history(std::move(environment));
    // The worst of the runs.
    double longestWait = 0;
    double longestCopy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(copies).removeRecursively();
        notices.shown.clear();
        history.recordingCaptured(take);
        state.ResumeTiming();
        QElapsedTimer whole;
        whole.start();
        const double wait = vl::bench::longestMainThreadWait(
            [&] {
                history.announceReviewOutcome({vl::screengrabs::RecordingReviewOutcome::Kind::saved, take, std::nullopt},
                                              false, {});
            },
            [&] { return !notices.shown.isEmpty(); });
        longestWait = std::max(longestWait, wait);
        longestCopy = std::max(longestCopy, double(whole.elapsed()) / 1000.0);
        state.counters["main_wait_ms"] = longestWait;
        state.counters["until_notice_s"] = longestCopy;
        if (notices.shown != QStringList{QStringLiteral("Recording saved to Screenshots")})
            state.SkipWithError("the notice did not name the copy's folder");
    }
}
BENCHMARK(BM_KeptTakeCopiedWhereScreenshotsGo)->Arg(1024)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace
