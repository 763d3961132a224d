// Hostile pictures opened as a user opens a screenshot: in the editor (Ctrl+E) and in the preview
// (Space), through the real presenter and preview window, offscreen. Each file is small and would
// make a decoder work far beyond its size:
//   Jpeg: 2000 x 2000 pixels whose last scan follows itself 60,000 times (2.1 MB);
//   Tiff: 10,000 x 10,000 RGB pixels of black in one Deflate strip (about 300 KB);
//   Gif:  a 65,535 x 65,535 frame on a 16 x 16 screen, 2,000,000 LZW codes (about 3 MB).
// The figures: "blocked ms", the longest the main thread went without a turn (a timer asks for
// one every 10 ms, as a keystroke would), from the request until the editor or the preview shows
// its outcome; "seconds" until then; "peak MiB", the process's peak resident memory (run one case
// per process, as bench/hostile_pictures.sh does, so that it is that case's).
//
//   build/bench/vl_hostile_pictures_bench --benchmark_filter='HostilePicture/Jpeg/Editor/'
//   bench/hostile_pictures.sh build   (every case, one process each)
// VL_HOSTILE_SCANS, VL_HOSTILE_GIF_CODES and VL_HOSTILE_TIFF_SIDE change the sizes.
#include "bench_application.h"

#include "common/hostile_pictures.h"
#include "capabilities/screengrabs/editor/screenshot_editor_presenter.h"
#include "capabilities/screengrabs/preview/screengrabs_preview.h"
#include "platform/imaging/image_decoding.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>

namespace {

using namespace vl;

enum class HostileKind { jpeg, tiff, gif };
enum class HostileOpener { editor, preview };

int hostileSetting(const char* name, int fallback)
{
    const int given = qEnvironmentVariableIntValue(name);
    return given > 0 ? given : fallback;
}

QByteArray hostilePicture(HostileKind kind)
{
    switch (kind) {
    case HostileKind::jpeg:
        return test::repeatedScanJpeg(2000, hostileSetting("VL_HOSTILE_SCANS", 60'000));
    case HostileKind::tiff: {
        const int side = hostileSetting("VL_HOSTILE_TIFF_SIDE", 10'000);
        return test::deflatedTiff(quint32(side), quint32(side));
    }
    case HostileKind::gif:
        return test::oversizedFrameGif(16, 65535, hostileSetting("VL_HOSTILE_GIF_CODES", 2'000'000));
    }
    return {};
}

void BM_HostilePicture(benchmark::State& state, HostileKind kind, HostileOpener opener)
{
    bench::benchApplication();
    QTemporaryDir root;
    const QString path = root.filePath(kind == HostileKind::jpeg ? "Screenshot.jpg"
                                       : kind == HostileKind::tiff ? "Screenshot.tif"
                                                                   : "Screenshot.gif");
    const QByteArray data = hostilePicture(kind);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
    const auto decoder = std::make_shared<platform::QtImageDecoder>();
    for (auto _ : state) {
        std::unique_ptr<screengrabs::ScreenshotEditorPresenter> presenter;
        std::unique_ptr<screengrabs::ScreengrabsPreview> preview;
        if (opener == HostileOpener::editor) {
            screengrabs::ScreenshotEditorPresenter::Environment environment;
            environment.fallbackFolder = [&root] { return root.path(); };
            environment.screenshotsFolder = [&root] { return root.path(); };
            environment.isOnScreen = false;
            environment.decoder = decoder;
            presenter = std::make_unique<screengrabs::ScreenshotEditorPresenter>(std::move(environment));
        } else {
            preview = std::make_unique<screengrabs::ScreengrabsPreview>(foundation::FrontAppHandoff::inert(), decoder);
        }
        qint64 longest = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.elapsed());
            sinceTick.restart();
        });
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        ticker.start(10);
        bool done = false;
        if (presenter) {
            const bool taken = presenter->open({path, path, true});
            // Ends when the editor shows or the image is let go (refused).
            const auto finished = [&] { return !taken || presenter->controller() || !presenter->editing(); };
            while (!finished() && clock.elapsed() < 600'000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            done = finished();
            if (presenter->controller())
                presenter->controller()->repaint(); // its first picture, as the window shows
        } else {
            // A preview that decodes on the thread pool says when it is done; one that decodes in
            // show() is done when show() returns.
            const bool asynchronous = preview->metaObject()->indexOfSignal("loaded()") >= 0;
            QEventLoop wait;
            if (asynchronous)
                QObject::connect(preview.get(), SIGNAL(loaded()), &wait, SLOT(quit()));
            preview->show({path});
            if (asynchronous) {
                QTimer::singleShot(600'000, &wait, &QEventLoop::quit);
                wait.exec();
            }
            done = asynchronous ? clock.elapsed() < 600'000 : true;
            preview->repaint(); // its outcome, as the window shows
        }
        // The tick the main thread owes for the last stretch.
        longest = std::max(longest, sinceTick.elapsed());
        ticker.stop();
        state.counters["seconds"] = double(clock.elapsed()) / 1000;
        state.counters["blocked ms"] = double(longest);
        if (presenter)
            state.counters["editor shown"] = double(presenter->controller() != nullptr);
        state.counters["done"] = double(done);
        if (presenter && presenter->controller())
            presenter->finishEditor();
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak MiB"] = double(usage.ru_maxrss) / 1024;
    state.counters["file KB"] = double(data.size()) / 1000;
}

BENCHMARK_CAPTURE(BM_HostilePicture, Jpeg/Editor, HostileKind::jpeg, HostileOpener::editor)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Jpeg/Preview, HostileKind::jpeg, HostileOpener::preview)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Tiff/Editor, HostileKind::tiff, HostileOpener::editor)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Tiff/Preview, HostileKind::tiff, HostileOpener::preview)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Gif/Editor, HostileKind::gif, HostileOpener::editor)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Gif/Preview, HostileKind::gif, HostileOpener::preview)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
