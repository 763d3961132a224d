// The ScreenGrabs tab's speed targets: the listing for a typed query over 10,000 screenshots and
// 500 recordings (the panel asks for it several times per key press), a 640 px thumbnail of a
// 1920x1080 and of a 3840x2160 PNG off the main thread, the grid of 200 cards with their
// thumbnails cached (first paint, and the repaint after a selection move), a key over 2,000
// screenshots (the results made anew and drawn), and the agent document
// of a one-hour recording (3,600 transcript lines) shown in the detail's column and scrolled.
#include "bench_application.h"

#include "capabilities/screengrabs/history/screenshot_index.h"
#include "capabilities/screengrabs/screen_grabs_descriptor.h"
#include "core/capability_catalog.h"
#include "capabilities/screengrabs/tab/screengrab_agent_document_views.h"
#include "capabilities/screengrabs/tab/screengrab_card.h"
#include "capabilities/screengrabs/tab/screengrab_thumbnails.h"
#include "capabilities/screengrabs/tab/screengrabs_results_view.h"
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"
#include "platform/imaging/image_decoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace vl::screengrabs;

class TabBenchLibrary final : public ScreengrabRecordingLibrary {
public:
    std::vector<IndexedRecording> list;
    std::vector<IndexedRecording> recordings() const override { return list; }
    void load() override {}
    void refreshMissing() override {}
    void remove(const QString&) override {}
    std::optional<QStringList> savedPlaybackFiles(const IndexedRecording& r) const override { return r.playbackFiles(); }
    QCoro::Task<std::optional<QString>> posterFrame(const IndexedRecording&) override { co_return std::nullopt; }
    std::optional<QString> existingPosterFrame(const IndexedRecording&) const override { return std::nullopt; }
};

struct TabBenchWorld {
    QTemporaryDir dir;
    std::unique_ptr<ScreenshotIndex> index;
    TabBenchLibrary library;
    std::unique_ptr<ScreengrabsTabContent> tab;

    TabBenchWorld(int screenshots, int recordings)
    {
        vl::bench::benchApplication();
        // The tab reads its title and click action from the catalogue.
        static const bool registered = [] {
            vl::core::CapabilityCatalog::registerDescriptors({screenGrabsDescriptor()});
            return true;
        }();
        (void)registered;
        ScreenshotIndex::Environment environment;
        environment.folder = dir.filePath("screenshots");
        index = std::make_unique<ScreenshotIndex>(std::move(environment));
        const QDateTime start(QDate(2025, 1, 1), QTime(8, 0));
        for (int i = 0; i < screenshots; ++i) {
            const QString name = QStringLiteral("Screenshot from 2025-01-01 %1.png").arg(i);
            index->updateScreenshots({{QUuid::createUuid(), name, start.addSecs(i * 60), QStringLiteral("public.png"), {}, {}},
                                      environment.folder.value_or(QString()) + u'/' + name});
        }
        for (int i = 0; i < recordings; ++i) {
            IndexedRecording r;
            r.id = QUuid::createUuid();
            r.folder = dir.filePath(QString::number(1740000000 + i));
            r.startedAt = start.addSecs(i * 1200 + 30);
            r.videos = {{QStringLiteral("display-1.mov"), std::nullopt}};
            library.list.insert(library.list.begin(), r);
        }
        ScreengrabsTabContent::Environment tabEnvironment;
        tabEnvironment.screenshots = index.get();
        tabEnvironment.recordings = &library;
        tab = std::make_unique<ScreengrabsTabContent>(std::move(tabEnvironment));
    }
};

void BM_ListingForATypedQuery(benchmark::State& state)
{
    TabBenchWorld world(10'000, 500);
    const QStringList queries = {QStringLiteral("s"), QStringLiteral("screen"), QStringLiteral("2025-01-01 at 1"),
                                 QStringLiteral("video")};
    int i = 0;
    for (auto _ : state) {
        auto listing = world.tab->items(queries[i++ % queries.size()]);
        benchmark::DoNotOptimize(listing);
    }
}
BENCHMARK(BM_ListingForATypedQuery)->Unit(benchmark::kMillisecond);

void BM_Thumbnail640(benchmark::State& state)
{
    vl::bench::benchApplication();
    QTemporaryDir dir;
    const QSize size(int(state.range(0)), int(state.range(1)));
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(30, 80, 160));
    gradient.setColorAt(1, QColor(240, 210, 120));
    painter.fillRect(image.rect(), gradient);
    for (int y = 0; y < size.height(); y += 40)
        painter.drawText(20, y, QStringLiteral("Line %1 of a terminal full of text").arg(y));
    painter.end();
    const QString file = dir.filePath("shot.png");
    image.save(file);
    const vl::platform::QtImageDecoder decoder;
    for (auto _ : state) {
        auto made = ScreengrabThumbnails::shared().load(file, 640);
        made.waitForFinished();
        benchmark::DoNotOptimize(made.result());
    }
}
BENCHMARK(BM_Thumbnail640)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GridOf200Cards(benchmark::State& state)
{
    TabBenchWorld world(200, 0);
    // Every card's thumbnail already cached.
    QImage thumbnail(640, 400, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(QColor(60, 120, 200));
    for (const IndexedScreenshot& shot : world.index->screenshots())
        ScreengrabThumbnails::shared().store(ScreengrabThumbnails::key(640, shot.path), thumbnail);
    const bool repaintOnly = state.range(0) == 1;
    vl::app::QuickSearchContentContext context;
    context.selection = 0;
    std::unique_ptr<QWidget> view(world.tab->resultsView(context));
    view->resize(1040, 560);
    QImage canvas(view->size(), QImage::Format_ARGB32_Premultiplied);
    view->render(&canvas);
    auto* results = static_cast<ScreengrabsResultsView*>(view.get());
    int selected = 0;
    for (auto _ : state) {
        if (repaintOnly) {
            // A selection move: two cards change their border, the grid repaints.
            results->grid()->cards()[size_t(selected)]->setSelected(false);
            selected = (selected + 2) % 8;
            results->grid()->cards()[size_t(selected)]->setSelected(true);
            results->grid()->render(&canvas);
        } else {
            state.PauseTiming();
            view.reset(world.tab->resultsView(context));
            view->resize(1040, 560);
            state.ResumeTiming();
            view->render(&canvas);
        }
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_GridOf200Cards)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a key costs the tab with 2,000 screenshots: the panel makes the results anew for every key
// (a letter typed or a selection move) and draws them. The selection near the top, then near the
// end (End, or a long walk down).
void BM_KeyOverAGridOf2000(benchmark::State& state)
{
    TabBenchWorld world(2000, 0);
    QImage thumbnail(640, 400, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(QColor(60, 120, 200));
    for (const IndexedScreenshot& shot : world.index->screenshots())
        ScreengrabThumbnails::shared().store(ScreengrabThumbnails::key(640, shot.path), thumbnail);
    vl::app::QuickSearchContentContext context;
    context.selection = int(state.range(0));
    QImage canvas(1040, 560, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        std::unique_ptr<QWidget> view(world.tab->resultsView(context));
        view->resize(canvas.size());
        // The selected card is brought into view once the event loop turns.
        QCoreApplication::processEvents();
        view->render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeyOverAGridOf2000)->Arg(0)->Arg(1990)->Unit(benchmark::kMillisecond)->UseRealTime();

AgentDocumentPage oneHourDocument()
{
    using Block = AgentDocumentPage::Block;
    AgentDocumentPage page;
    page.blocks.push_back({Block::Kind::title, {{QStringLiteral("Screen Recording 2025-01-01 at 08.00.30"), false}}, {}, {}});
    page.blocks.push_back({Block::Kind::paragraph, {{QStringLiteral("A one-hour recording of one display."), false}}, {}, {}});
    page.blocks.push_back({Block::Kind::heading, {{QStringLiteral("Transcript"), false}}, {}, {}});
    Block transcript{Block::Kind::list, {}, {}, {}};
    for (int second = 0; second < 3600; ++second)
        transcript.items.push_back({QStringLiteral("%1:%2").arg(second / 60).arg(second % 60, 2, 10, QLatin1Char('0')),
                                    {{{QStringLiteral("And then we open the settings and turn on the option number %1, "
                                                      "which moves the files into ")
                                           .arg(second),
                                       false},
                                      {QStringLiteral("~/Videos"), true}}}});
    page.blocks.push_back(std::move(transcript));
    return page;
}

// The detail's column as the pane holds it: a scroll area 560 px high, 420 px wide.
std::unique_ptr<QScrollArea> documentColumn(const AgentDocumentPage& page)
{
    auto scroll = std::make_unique<QScrollArea>();
    scroll->setWidgetResizable(true);
    auto* section = new ScreengrabAgentDocumentSection(page, {});
    section->setMinimumHeight(1); // as the detail's column does
    scroll->setWidget(section);
    scroll->resize(420, 560);
    return scroll;
}

void BM_DetailWithOneHourDocument(benchmark::State& state)
{
    vl::bench::benchApplication();
    const AgentDocumentPage page = oneHourDocument();
    QImage canvas(420, 560, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto scroll = documentColumn(page);
        scroll->render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
        state.PauseTiming();
        scroll.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DetailWithOneHourDocument)->Unit(benchmark::kMillisecond);

void BM_ScrollOneHourDocument(benchmark::State& state)
{
    vl::bench::benchApplication();
    auto scroll = documentColumn(oneHourDocument());
    QImage canvas(420, 560, QImage::Format_ARGB32_Premultiplied);
    scroll->render(&canvas);
    QScrollBar* bar = scroll->verticalScrollBar();
    int position = 0;
    for (auto _ : state) {
        // One frame of a flick: 40 px further, then drawn.
        position = (position + 40) % std::max(1, bar->maximum());
        bar->setValue(position);
        scroll->render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
    }
}
BENCHMARK(BM_ScrollOneHourDocument)->Unit(benchmark::kMillisecond);

} // namespace
