// ScreenGrabs' speed targets: a screen to a PNG on disk (needs an X server: DISPLAY), the
// editor's redraw during a drag with 20 marks of which five pixelate, flattening a 4K image to
// PNG, pixelate of 1080p at block 14, a scan of a folder of 2,000 images holding one new
// screenshot, and reconciling 100 unlisted 300 KB PNGs. The two PNG figures run beside Qt's own
// writer (the "QtWriter" pairs) on the same pictures for comparison.
#include "bench_application.h"

#include "capabilities/screengrabs/capture/x11_screenshot_runner.h"
#include "capabilities/screengrabs/editor/screenshot_annotation_renderer.h"
#include "capabilities/screengrabs/history/screenshot_index.h"
#include "capabilities/screengrabs/watcher/screenshot_service.h"
#include "foundation/exclusive_rename.h"
#include "platform/capture/linux/x11_screen_grabber.h"
#include "platform/files/folder_events.h"
#include "platform/imaging/pixelate.h"
#include "support/manual_scheduler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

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

// Qt's writer as the screenshots used it: zlib level 1 (quality 80), every row filter tried.
int benchQtWriterPng(const QImage& source, const QString& path)
{
    QImage image = source;
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    const QString temporary = path + QStringLiteral(".part");
    {
        QImageWriter writer(temporary, "png");
        writer.setQuality(80);
        if (!writer.write(image))
            return EIO;
    }
    return foundation::renameExclusively(temporary, path);
}

// Qt's writer as flattening used it: zlib's default level, every row filter tried.
std::optional<QByteArray> benchQtWriterPngData(const QImage& image, double density)
{
    QImage copy = image;
    copy.setDotsPerMeterX(int(std::lround(density * 2835)));
    copy.setDotsPerMeterY(int(std::lround(density * 2835)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(copy))
        return std::nullopt;
    return bytes;
}

// Something to capture: an empty Xvfb screen is black, which any writer packs in no time. A
// window over the whole screen shows the terminal-like picture as its background.
class BenchScreenContent {
public:
    explicit BenchScreenContent(QSize screen)
    {
        m_x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_x))
            return;
        const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        if (root->root_depth != 24)
            return;
        const QImage picture = benchPicture(screen.width(), screen.height()).convertToFormat(QImage::Format_RGB32);
        const xcb_pixmap_t pixmap = xcb_generate_id(m_x);
        xcb_create_pixmap(m_x, root->root_depth, pixmap, root->root, uint16_t(screen.width()), uint16_t(screen.height()));
        const xcb_gcontext_t gc = xcb_generate_id(m_x);
        xcb_create_gc(m_x, gc, pixmap, 0, nullptr);
        // Bands of rows within the server's request size.
        const int rowBytes = int(picture.bytesPerLine());
        const int band = std::max(1, int((xcb_get_maximum_request_length(m_x) * 4 - 64) / uint32_t(rowBytes)));
        for (int y = 0; y < picture.height(); y += band) {
            const int rows = std::min(band, picture.height() - y);
            xcb_put_image(m_x, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(picture.width()), uint16_t(rows), 0,
                          int16_t(y), 0, root->root_depth, uint32_t(rows * rowBytes), picture.constScanLine(y));
        }
        m_window = xcb_generate_id(m_x);
        const uint32_t values[] = {pixmap, 1};
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, m_window, root->root, 0, 0, uint16_t(screen.width()),
                          uint16_t(screen.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, root->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_x, m_window);
        xcb_free_gc(m_x, gc);
        xcb_free_pixmap(m_x, pixmap);
        xcb_aux_sync();
        m_expected = picture.pixel(screen.width() / 2, screen.height() / 2);
    }
    ~BenchScreenContent()
    {
        if (m_window)
            xcb_destroy_window(m_x, m_window);
        xcb_disconnect(m_x);
    }
    // Waits (up to ten seconds) until a grab shows the picture.
    bool shownIn(platform::X11ScreenGrabber& grabber, QSize screen) const
    {
        if (!m_window)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            const QImage still = grabber.grab(QRect(QPoint(screen.width() / 2, screen.height() / 2), QSize(1, 1)));
            if (!still.isNull() && still.pixel(0, 0) == m_expected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    void xcb_aux_sync() { free(xcb_get_input_focus_reply(m_x, xcb_get_input_focus(m_x), nullptr)); }
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_window = 0;
    QRgb m_expected = 0;
};

void benchScreenToPng(benchmark::State& state, int (*write)(const QImage&, const QString&))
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
    const BenchScreenContent content(grabber->screenSize());
    if (!content.shownIn(*grabber, grabber->screenSize())) {
        state.SkipWithError("the picture did not show on the screen");
        return;
    }
    QTemporaryDir dir;
    int n = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto stills = grabber->stills();
        const QString file = dir.filePath(QStringLiteral("shot-%1.png").arg(++n));
        if (write(stills.front().image, file) != 0)
            state.SkipWithError("the PNG was not written");
        bytes = QFileInfo(file).size();
    }
    state.counters["bytes"] = double(bytes);
}

void BM_ScreenToPng(benchmark::State& state)
{
    benchScreenToPng(state, &X11ScreenshotRunner::writePng);
}
BENCHMARK(BM_ScreenToPng)->Unit(benchmark::kMillisecond);

void BM_ScreenToPngQtWriter(benchmark::State& state)
{
    benchScreenToPng(state, &benchQtWriterPng);
}
BENCHMARK(BM_ScreenToPngQtWriter)->Unit(benchmark::kMillisecond);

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

void benchFlatten4KToPng(benchmark::State& state, std::optional<QByteArray> (*encode)(const QImage&, double))
{
    bench::benchApplication();
    const auto source = ScreenshotRenderSource::fromImage(benchPicture(3840, 2160), 2);
    const auto marks = benchMarks();
    qint64 bytes = 0;
    for (auto _ : state) {
        ScreenshotAnnotationRenderer renderer;
        const auto flat = renderer.render(source.image, marks, source.pointSize, source.density);
        const auto png = encode(*flat, source.density);
        bytes = png ? png->size() : 0;
    }
    state.counters["bytes"] = double(bytes);
}

void BM_Flatten4KToPng(benchmark::State& state)
{
    benchFlatten4KToPng(state, &ScreenshotAnnotationRenderer::pngData);
}
BENCHMARK(BM_Flatten4KToPng)->Unit(benchmark::kMillisecond);

void BM_Flatten4KToPngQtWriter(benchmark::State& state)
{
    benchFlatten4KToPng(state, &benchQtWriterPngData);
}
BENCHMARK(BM_Flatten4KToPngQtWriter)->Unit(benchmark::kMillisecond);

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
