// Screenshots taken in from the watched folder: 10,000 PNGs named as the desktop's screenshot tool
// names them are moved into the folder at once (one rename each, as a file manager moves them), and
// the figure is the time until the screenshot index lists them all. Meanwhile a timer asks the
// main thread for a turn every 10 ms, as a panel opened then would: the longest it waited is the
// "longest wait" counter (milliseconds; the 99th percentile beside it), what a keystroke in the
// panel would wait at worst.
//
// The pieces are the ones the program assembles for this road, on real files: inotify folder
// events, the watcher on Qt's timers, the ScreenGrabs history, the screenshot index (a copy of each
// file in its folder, the index file) and the clipboard history (a screenshot entry each, its
// file). Screenshots are offered to the clipboard as the setting's default does.
//
//   build/bench/vl_screenshot_intake_bench --benchmark_filter=ScreenshotIntake
//   (VL_INTAKE_COUNT=3000 for another count)
#include "bench_application.h"

#include "capabilities/clipboard/clipboard_history_service.h"
#include "capabilities/screengrabs/history/screengrab_history.h"
#include "capabilities/screengrabs/history/screenshot_index.h"
#include "capabilities/screengrabs/watcher/screenshot_service.h"
#include "platform/files/linux/inotify_folder_events.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "support/qt_scheduler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace vl;

int intakeCount()
{
    const int given = qEnvironmentVariableIntValue("VL_INTAKE_COUNT");
    return given > 0 ? given : 10'000;
}

// Small screenshots, each of its own content (the index tells files apart by content).
void writeIntakePictures(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QImage image(64, 40, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        image.fill(QColor(40 + i % 200, 90, 160));
        image.setPixel(i % 64, (i / 64) % 40, qRgb(i % 256, (i / 256) % 256, 7));
        image.setPixel(0, 0, qRgb(i % 251, (i / 251) % 251, i % 7));
        image.save(folder + QStringLiteral("/Screenshot from 2026-12-16 10-%1.png").arg(i, 5, 10, QLatin1Char('0')), "PNG", 10);
    }
}

void BM_ScreenshotIntake(benchmark::State& state)
{
    bench::benchApplication();
    const int count = intakeCount();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root;
        const QString staging = root.filePath(QStringLiteral("staging"));
        const QString pictures = root.filePath(QStringLiteral("Pictures"));
        QDir().mkpath(pictures);
        writeIntakePictures(staging, count);

        screengrabs::ScreenshotIndex::Environment indexEnvironment;
        indexEnvironment.folder = root.filePath(QStringLiteral("data/screengrabs/screenshots"));
        auto index = std::make_unique<screengrabs::ScreenshotIndex>(std::move(indexEnvironment));
        support::QtScheduler scheduler;
        platform::SimulatedPasteboard pasteboard;
        clipboard::ClipboardHistoryService::Environment clipboardEnvironment;
        clipboardEnvironment.pasteboard = &pasteboard;
        clipboardEnvironment.scheduler = &scheduler;
        clipboardEnvironment.storagePath = root.filePath(QStringLiteral("data/clipboard/history.json"));
        clipboardEnvironment.mediaFolder = root.filePath(QStringLiteral("data/clipboard/media"));
        clipboardEnvironment.imageWriter = clipboard::ClipboardHistoryService::backgroundImageWriter();
        auto clipboard = std::make_unique<clipboard::ClipboardHistoryService>(std::move(clipboardEnvironment));
        clipboard->setScreenshotHistory(index.get());

        screengrabs::ScreengrabHistory::Environment historyEnvironment;
        historyEnvironment.screenshots = index.get();
        historyEnvironment.clipboard = clipboard.get();
        historyEnvironment.copiesToClipboard = [] { return true; };
        historyEnvironment.opensWithVellumet = [] { return false; };
        screengrabs::ScreengrabHistory history(std::move(historyEnvironment));

        platform::InotifyFolderEvents events;
        screengrabs::ScreenshotService::Environment serviceEnvironment;
        serviceEnvironment.location = [pictures] { return pictures; };
        serviceEnvironment.events = &events;
        serviceEnvironment.scheduler = &scheduler;
        serviceEnvironment.ingest = [&history](const screengrabs::ScreenshotDirectoryEntry& entry) {
            return history.addScreenshot(entry.path, true);
        };
        screengrabs::ScreenshotService service(std::move(serviceEnvironment));
        service.start();

        // The main thread's turns: how late each 10 ms tick came.
        std::vector<qint64> waits;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            waits.push_back(std::max<qint64>(0, sinceTick.elapsed() - 10));
            sinceTick.restart();
        });
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start(10);
        // Moved in from another thread, as another program does, while the main thread runs.
        std::thread mover([&] {
            for (int i = 0; i < count; ++i) {
                const QString name = QStringLiteral("Screenshot from 2026-12-16 10-%1.png").arg(i, 5, 10, QLatin1Char('0'));
                QFile::rename(staging + u'/' + name, pictures + u'/' + name);
            }
        });
        // Bounded: a run that takes more than ten minutes is reported as it stands.
        while (int(index->screenshots().size()) < count && clock.elapsed() < 600'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        const double seconds = double(clock.elapsed()) / 1000;
        ticker.stop();
        mover.join();

        state.PauseTiming();
        std::sort(waits.begin(), waits.end());
        state.counters["screenshots"] = double(index->screenshots().size());
        state.counters["seconds"] = seconds;
        state.counters["per_second"] = double(index->screenshots().size()) / seconds;
        state.counters["longest_wait_ms"] = waits.empty() ? 0.0 : double(waits.back());
        state.counters["p99_wait_ms"] = waits.empty() ? 0.0 : double(waits[waits.size() * 99 / 100]);
        service.stop();
        clipboard.reset();
        index.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScreenshotIntake)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
