// ScreenGrabs' speed targets: a screen to a PNG on disk (needs an X server: DISPLAY), the
// editor's redraw during a drag with 20 marks of which five pixelate, flattening a 4K image to
// PNG, pixelate of 1080p at block 14, a scan of a folder of 2,000 images holding one new
// screenshot, and reconciling 100 unlisted 300 KB PNGs.
#include "bench_application.h"

#include "capabilities/screengrabs/capture/x11_screenshot_runner.h"
#include "capabilities/screengrabs/editor/screenshot_annotation_renderer.h"
#include "capabilities/screengrabs/history/screenshot_index.h"
#include "capabilities/screengrabs/watcher/screenshot_service.h"
#include "platform/capture/linux/x11_screen_grabber.h"
#include "platform/files/folder_events.h"
#include "platform/imaging/pixelate.h"
#include "support/manual_scheduler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace vl;
using namespace vl::screengrabs;

QImage benchPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(30, 80, 160));
    gradient.setColorAt(1, QColor(240, 210, 120));
    painter.fillRect(image.rect(), gradient);
    QFont font = painter.font();
    font.setPixelSize(18);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (int y = 20; y < height; y += 28)
        painter.drawText(20, y, QStringLiteral("terminal output line %1 with some text in it").arg(y));
    return image;
}

void BM_ScreenToPng(benchmark::State& state)
{
    bench::benchApplication();
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X server (DISPLAY)");
        return;
    }
    auto grabber = platform::X11ScreenGrabber::connect();
    if (!grabber) {
        state.SkipWithError("no X server");
        return;
    }
    QTemporaryDir dir;
    int n = 0;
    for (auto _ : state) {
        const auto stills = grabber->stills();
        const QString file = dir.filePath(QStringLiteral("shot-%1.png").arg(++n));
        X11ScreenshotRunner::writePng(stills.front().image, file);
        benchmark::DoNotOptimize(QFile::exists(file));
    }
}
BENCHMARK(BM_ScreenToPng)->Unit(benchmark::kMillisecond);

std::vector<ScreenshotAnnotation> benchMarks()
{
    std::vector<ScreenshotAnnotation> marks;
    for (int i = 0; i < 20; ++i) {
        const double x = 40 + (i % 5) * 350;
        const double y = 40 + (i / 5) * 240;
        ScreenshotAnnotation::Kind kind;
        switch (i % 4) {
        case 0:
            kind = ScreenshotAnnotation::Pixelate{QRectF(x, y, 300, 180)};
            break;
        case 1:
            kind = ScreenshotAnnotation::Arrow{QPointF(x, y), QPointF(x + 200, y + 120)};
            break;
        case 2:
            kind = ScreenshotAnnotation::Freehand{{QPointF(x, y), QPointF(x + 50, y + 80), QPointF(x + 150, y + 20)}};
            break;
        default:
            kind = ScreenshotAnnotation::Text{QPointF(x, y), QStringLiteral("Note %1").arg(i)};
        }
        marks.push_back(ScreenshotAnnotation::make(kind, ScreenshotAnnotationColor::red));
    }
    // One more pixelated region: five in all.
    marks.push_back(ScreenshotAnnotation::make(ScreenshotAnnotation::Pixelate{QRectF(900, 700, 200, 150)},
                                               ScreenshotAnnotationColor::red));
    marks.pop_back();
    return marks;
}

void BM_CanvasRedrawInADrag(benchmark::State& state)
{
    bench::benchApplication();
    const auto source = ScreenshotRenderSource::fromImage(benchPicture(1920, 1080), 1);
    ScreenshotAnnotationRenderer renderer;
    auto marks = benchMarks();
    QImage canvas(1600, 900, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        // The mark under the pointer grows by one event.
        std::vector<ScreenshotAnnotation> drawn = marks;
        drawn.push_back(ScreenshotAnnotation::make(ScreenshotAnnotation::Arrow{QPointF(100, 100), QPointF(300 + step++ % 400, 400)},
                                                   ScreenshotAnnotationColor::blue));
        QPainter painter(&canvas);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.scale(1600.0 / 1920, 1600.0 / 1920);
        renderer.draw(painter, source.image, drawn, source.pointSize, source.density);
    }
}
BENCHMARK(BM_CanvasRedrawInADrag)->Unit(benchmark::kMillisecond);

void BM_Flatten4KToPng(benchmark::State& state)
{
    bench::benchApplication();
    const auto source = ScreenshotRenderSource::fromImage(benchPicture(3840, 2160), 2);
    const auto marks = benchMarks();
    for (auto _ : state) {
        ScreenshotAnnotationRenderer renderer;
        const auto flat = renderer.render(source.image, marks, source.pointSize, source.density);
        benchmark::DoNotOptimize(ScreenshotAnnotationRenderer::pngData(*flat, source.density));
    }
}
BENCHMARK(BM_Flatten4KToPng)->Unit(benchmark::kMillisecond);

void BM_Pixelate1080pBlock14(benchmark::State& state)
{
    const QImage image = benchPicture(1920, 1080);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::pixelate(image, 14));
}
BENCHMARK(BM_Pixelate1080pBlock14)->Unit(benchmark::kMillisecond);

void BM_ScanOf2000ImagesWithOneNew(benchmark::State& state)
{
    bench::benchApplication();
    QTemporaryDir dir;
    const QByteArray png = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    for (int i = 0; i < 2000; ++i) {
        QFile file(dir.filePath(QStringLiteral("photo-%1.png").arg(i)));
        file.open(QIODevice::WriteOnly);
        file.write(png);
    }
    support::ManualScheduler scheduler;
    platform::SimulatedFolderEvents events;
    int ingested = 0;
    ScreenshotService::Environment environment;
    environment.location = [&]() -> QString { return dir.path(); };
    environment.events = &events;
    environment.scheduler = &scheduler;
    environment.ingest = [&](const ScreenshotDirectoryEntry&) { return bool(++ingested); };
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScreenshotService service(environment);
        service.start();
        const QString name = QStringLiteral("Screenshot from 2026-01-02 %1.png").arg(++n);
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(png);
        file.close();
        events.announce(dir.path(), name);
        service.scan(); // the first sighting
        state.ResumeTiming();
        service.scan(); // the size holds: ingested
    }
    if (ingested != n)
        state.SkipWithError("a screenshot was not ingested");
}
BENCHMARK(BM_ScanOf2000ImagesWithOneNew)->Unit(benchmark::kMillisecond);

void BM_Reconcile100UnlistedPngs(benchmark::State& state)
{
    bench::benchApplication();
    QTemporaryDir dir;
    const QString folder = dir.filePath("screengrabs/screenshots");
    QDir().mkpath(folder);
    // 300 KB each: noise does not compress.
    QByteArray noise(300 * 1024, '\0');
    for (int i = 0; i < 100; ++i) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        noise.replace(0, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));
        QFile file(QStringLiteral("%1/Shot %2.png").arg(folder).arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(noise);
    }
    class NoClipboard final : public core::ScreenshotClipboard {
    public:
        bool sawChange(const QDateTime&) override { return false; }
        void addScreenshot(const core::ScreenshotRecord&, bool) override {}
        bool copyImageFile(const QString&) override { return false; }
        QStringList removeScreenshots(const QStringList&) override { return {}; }
        std::vector<core::ScreenshotRecord> screenCaptureRecords() const override { return {}; }
        int removeEntries(const QString&, const QSet<QString>&) override { return 0; }
    } clipboard;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(dir.filePath("screengrabs/screenshots.json"));
        ScreenshotIndex::Environment environment;
        environment.folder = folder;
        ScreenshotIndex index(std::move(environment));
        state.ResumeTiming();
        const auto outcome = index.migrate(clipboard);
        if (outcome.adopted != 100)
            state.SkipWithError("not every file was adopted");
    }
}
BENCHMARK(BM_Reconcile100UnlistedPngs)->Unit(benchmark::kMillisecond);

} // namespace
