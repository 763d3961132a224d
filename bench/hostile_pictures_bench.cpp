// Hostile pictures opened as a user opens a screenshot: in the editor (Ctrl+E) and in the preview
// (Space), through the real presenter and preview window, offscreen. Each file is small and would
// make a decoder work far beyond its size:
//   Jpeg: 2000 x 2000 pixels whose last scan follows itself 60,000 times (2.1 MB);
//   Tiff: 10,000 x 10,000 RGB pixels of black in one Deflate strip (about 300 KB);
//   Gif:  a 65,535 x 65,535 frame on a 16 x 16 screen, 2,000,000 LZW codes (about 3 MB);
// and pictures within the limits that still take much memory to decode:
//   Heic:  a grid of 10,000 x 10,000 pixels whose tiles are all one 500 x 500 tile (about 17 KB;
//          made with ImageMagick's convert and tests/fixtures/screengrabs/make_heic_grid.py);
//   Jpeg100: 10,000 x 10,000 pixels, progressive, of 100 scans (about 600 KB; convert);
//   Five: five such JPEGs previewed one after the other, 0.3 s apart (Right pressed four times).
// The figures: "blocked ms", the longest the main thread went without a turn (a timer asks for
// one every 10 ms, as a keystroke would), from the request until the editor or the preview shows
// its outcome; "seconds" until then; "cpu s", the processor time the process took meanwhile;
// "peak MiB", the process's peak resident memory (run one case per process, as
// bench/hostile_pictures.sh does, so that it is that case's).
//
//   build/bench/vl_hostile_pictures_bench --benchmark_filter='HostilePicture/Jpeg/Editor/'
//   bench/hostile_pictures.sh build   (every case, one process each)
// PngBeside (below) opens a user's picture beside such pictures' thumbnails.
// VL_HOSTILE_SCANS, VL_HOSTILE_GIF_CODES and VL_HOSTILE_TIFF_SIDE change the sizes.
#include "bench_application.h"

#include "common/hostile_pictures.h"
#include "capabilities/screengrabs/editor/screenshot_editor_presenter.h"
#include "capabilities/screengrabs/preview/screengrabs_preview.h"
#include "capabilities/screengrabs/tab/screengrab_thumbnails.h"
#include "platform/imaging/image_decoding.h"
#include "platform/imaging/linux/libheif_decoder.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFuture>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>

namespace {

using namespace vl;

enum class HostileKind { jpeg, tiff, gif, heic, jpeg100 };
enum class HostileOpener { editor, preview, previewFive };

int hostileSetting(const char* name, int fallback)
{
    const int given = qEnvironmentVariableIntValue(name);
    return given > 0 ? given : fallback;
}

// Runs ImageMagick's convert (or another program) in a process of its own, whose memory is not
// this one's; false when it is missing or fails.
bool hostileRun(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(600'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray hostileFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray hostilePicture(HostileKind kind, const QTemporaryDir& root)
{
    switch (kind) {
    case HostileKind::heic: {
        const QString tile = root.filePath("tile.heic");
        const QString grid = root.filePath("grid.heic");
        const QString side = QString::number(hostileSetting("VL_HOSTILE_HEIC_SIDE", 10'000));
        if (!hostileRun("convert", {"-size", "500x500", "xc:#c82828", tile}) ||
            !hostileRun("python3", {VL_SOURCE_DIR "/tests/fixtures/screengrabs/make_heic_grid.py", tile, side, side, side, side, grid}))
            return {};
        return hostileFile(grid);
    }
    case HostileKind::jpeg100: {
        const QString plain = root.filePath("plain.jpg");
        const QString side = QString::number(hostileSetting("VL_HOSTILE_JPEG_SIDE", 10'000));
        if (!hostileRun("convert", {"-size", side + "x" + side, "xc:#788c8c", "-interlace", "Plane", "-quality", "90", plain}))
            return {};
        const QByteArray data = hostileFile(plain);
        const int own = int(data.count(QByteArray("\xff\xda", 2)));
        return test::withRepeatedLastScan(data, std::max(0, platform::ImageDecoding::largestScanCount - own));
    }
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
    const QString suffix = kind == HostileKind::jpeg || kind == HostileKind::jpeg100 ? "jpg"
                           : kind == HostileKind::tiff                               ? "tif"
                           : kind == HostileKind::heic                               ? "heic"
                                                                                     : "gif";
    const QByteArray data = hostilePicture(kind, root);
    if (data.isEmpty()) {
        state.SkipWithError("the picture could not be made (ImageMagick's convert and python3 make it)");
        return;
    }
    QStringList paths;
    for (int i = 0; i < (opener == HostileOpener::previewFive ? 5 : 1); ++i) {
        paths << root.filePath(QStringLiteral("Screenshot %1.%2").arg(i + 1).arg(suffix));
        QFile file(paths.back());
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
    const QString path = paths.front();
    // As the ScreenGrabs assembly makes it.
    const auto decoder = std::make_shared<platform::QtImageDecoder>(std::make_shared<platform::LibheifDecoder>());
    rusage startUsage{};
    ::getrusage(RUSAGE_SELF, &startUsage);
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
            preview->show(paths);
            // The user steps on every 0.3 s to the last picture; the preview is done once the
            // last one has its outcome.
            QTimer steps;
            QObject::connect(&steps, &QTimer::timeout, [&] {
                if (preview->currentIndex() + 1 < paths.size())
                    preview->step(1);
                else
                    steps.stop();
            });
            if (paths.size() > 1)
                steps.start(300);
            if (asynchronous) {
                QTimer::singleShot(600'000, &wait, &QEventLoop::quit);
                while (clock.elapsed() < 600'000) {
                    wait.exec();
                    if (preview->currentIndex() + 1 == paths.size() && !preview->isLoading())
                        break;
                }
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
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    state.counters["cpu s"] = seconds(usage.ru_utime) + seconds(usage.ru_stime) - seconds(startUsage.ru_utime) -
                              seconds(startUsage.ru_stime);
    state.counters["peak MiB"] = double(usage.ru_maxrss) / 1024;
    state.counters["file KB"] = double(data.size()) / 1000;
}

BENCHMARK_CAPTURE(BM_HostilePicture, Jpeg/Editor, HostileKind::jpeg, HostileOpener::editor)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Jpeg/Preview, HostileKind::jpeg, HostileOpener::preview)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Tiff/Editor, HostileKind::tiff, HostileOpener::editor)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Tiff/Preview, HostileKind::tiff, HostileOpener::preview)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Gif/Editor, HostileKind::gif, HostileOpener::editor)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Gif/Preview, HostileKind::gif, HostileOpener::preview)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Heic/Editor, HostileKind::heic, HostileOpener::editor)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Heic/Preview, HostileKind::heic, HostileOpener::preview)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Jpeg100/Editor, HostileKind::jpeg100, HostileOpener::editor)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Jpeg100/Preview, HostileKind::jpeg100, HostileOpener::preview)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_HostilePicture, Jpeg100/Five, HostileKind::jpeg100, HostileOpener::previewFive)->Iterations(1)->Unit(benchmark::kSecond);

// The user's own picture beside background work: an ordinary 7680 x 4320 PNG screenshot opened in
// the editor while the thumbnail of another picture (its card, as the grid makes it when the
// picture is taken in) decodes: the HEIC grid, the 100-megapixel JPEG of 100 scans, or nothing.
// The PNG is opened once the thumbnail has taken its large turn. "seconds" until the editor shows;
// "told waiting" whether the user was told the picture waits; "thumbnail first" whether the
// thumbnail was done before the editor showed (the PNG waited behind it); "thumbnail s" until the
// thumbnail was done.
//
//   build/bench/vl_hostile_pictures_bench --benchmark_filter='PngBeside'
enum class BesideKind { nothing, heic, jpeg100 };

QByteArray besideScreenshot()
{
    // Screen-like content: panels of flat colour, gradients and lines of text.
    QImage image(7680, 4320, QImage::Format_RGB32);
    image.fill(QColor(236, 238, 242));
    QPainter painter(&image);
    QLinearGradient bar(0, 0, 0, 240);
    bar.setColorAt(0, QColor(40, 60, 90));
    bar.setColorAt(1, QColor(70, 100, 140));
    painter.fillRect(0, 0, 7680, 240, bar);
    QFont font = painter.font();
    font.setPixelSize(44);
    painter.setFont(font);
    for (int panel = 0; panel < 6; ++panel) {
        const QRect frame(80 + panel * 1260, 320, 1180, 3900);
        painter.fillRect(frame, panel % 2 ? QColor(255, 255, 255) : QColor(248, 250, 252));
        painter.setPen(QColor(30, 30, 40));
        for (int line = 0; line < 70; ++line)
            painter.drawText(frame.adjusted(40, 40 + line * 54, -40, 0), Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("%1 · the quick brown fox jumps over the lazy dog %2").arg(panel).arg(line * 37));
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

void BM_PngBeside(benchmark::State& state, BesideKind kind)
{
    bench::benchApplication();
    QTemporaryDir root;
    const QString pngPath = root.filePath("Screenshot from 2026-12-17 10-00-00.png");
    {
        QFile file(pngPath);
        file.open(QIODevice::WriteOnly);
        file.write(besideScreenshot());
    }
    QString otherPath;
    if (kind != BesideKind::nothing) {
        const QByteArray data = hostilePicture(kind == BesideKind::heic ? HostileKind::heic : HostileKind::jpeg100, root);
        if (data.isEmpty()) {
            state.SkipWithError("the picture could not be made (ImageMagick's convert and python3 make it)");
            return;
        }
        otherPath = root.filePath(kind == BesideKind::heic ? "Other.heic" : "Other.jpg");
        QFile file(otherPath);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
    const auto decoder = std::make_shared<platform::QtImageDecoder>(std::make_shared<platform::LibheifDecoder>());
    screengrabs::ScreengrabThumbnails::shared().setDecoder(decoder);
    platform::ImageDecodingBudget& budget = platform::ImageDecodingBudget::shared();
    for (auto _ : state) {
        screengrabs::ScreengrabThumbnails::shared().clear();
        screengrabs::ScreenshotEditorPresenter::Environment environment;
        environment.fallbackFolder = [&root] { return root.path(); };
        environment.screenshotsFolder = [&root] { return root.path(); };
        environment.isOnScreen = false;
        environment.decoder = decoder;
        screengrabs::ScreenshotEditorPresenter presenter(std::move(environment));
        bool toldWaiting = false;
        QObject::connect(&presenter, &screengrabs::ScreenshotEditorPresenter::openingWaits, [&] { toldWaiting = true; });
        QElapsedTimer sinceThumbnail;
        sinceThumbnail.start();
        QFuture<std::optional<QImage>> thumbnail;
        if (!otherPath.isEmpty()) {
            const quint64 turns = budget.largeTurnsGiven();
            thumbnail = screengrabs::ScreengrabThumbnails::shared().load(otherPath, screengrabs::ScreengrabThumbnails::cardPixelSize);
            while (budget.largeTurnsGiven() == turns && !thumbnail.isFinished())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QElapsedTimer clock;
        clock.start();
        presenter.open({pngPath, pngPath, true});
        bool thumbnailFirst = false;
        while (!presenter.controller() && presenter.editing() && clock.elapsed() < 600'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            thumbnailFirst = thumbnailFirst || (!otherPath.isEmpty() && thumbnail.isFinished());
        }
        state.counters["seconds"] = double(clock.elapsed()) / 1000;
        state.counters["editor shown"] = double(presenter.controller() != nullptr);
        state.counters["told waiting"] = double(toldWaiting);
        state.counters["thumbnail first"] = double(thumbnailFirst);
        if (presenter.controller())
            presenter.finishEditor();
        if (!otherPath.isEmpty()) {
            while (!thumbnail.isFinished())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            state.counters["thumbnail s"] = double(sinceThumbnail.elapsed()) / 1000;
        }
    }
}

BENCHMARK_CAPTURE(BM_PngBeside, Nothing, BesideKind::nothing)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_PngBeside, HeicThumbnail, BesideKind::heic)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_PngBeside, Jpeg100Thumbnail, BesideKind::jpeg100)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
