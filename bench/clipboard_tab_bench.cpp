// The Clipboard tab's list painted offscreen in the 1040 × 635 panel: a history of hundreds of
// entries (texts, and images whose thumbnails were read already) drawn whole after the history
// changed, and after the selection moved one row.
#include "capabilities/clipboard/clipboard_results_view.h"

#include "bench_application.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using vl::clipboard::ClipboardEntry;
using vl::clipboard::ClipboardResultsView;

std::vector<ClipboardEntry> historyOf(int count, const QString& folder)
{
    std::vector<ClipboardEntry> entries;
    for (int i = 0; i < count; ++i) {
        ClipboardEntry entry;
        entry.id = QUuid::createUuid();
        entry.capturedAt = QDateTime::currentDateTime().addSecs(-60 * i);
        if (i % 4 == 0) {
            entry.kind = ClipboardEntry::Kind::image;
            entry.mediaPath = folder + QStringLiteral("/picture-%1.png").arg(i % 16);
            entry.mediaPasteboardType = QStringLiteral("public.png");
        } else {
            entry.text = QStringLiteral("Copied line %1 with some words\nand a second line").arg(i);
        }
        if (i % 3 == 0)
            entry.sourceDomain = QStringLiteral("www.example.org");
        entry.sourceApp = vl::clipboard::ClipboardSourceApp{QStringLiteral("org.example.Editor"),
                                                            QStringLiteral("Text Editor")};
        entries.push_back(entry);
    }
    return entries;
}

void BM_ClipboardTabRepaints(benchmark::State& state)
{
    vl::bench::benchApplication();
    QTemporaryDir folder;
    for (int i = 0; i < 16; ++i) {
        QImage image(1440, 900, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 20, 200, 200));
        image.save(folder.filePath(QStringLiteral("picture-%1.png").arg(i)));
    }
    const int count = int(state.range(0));
    const bool movesSelection = state.range(1) != 0;
    auto entries = historyOf(count, folder.path());
    ClipboardResultsView::Config config;
    config.entries = entries;
    ClipboardResultsView view(config);
    view.resize(1040, 525);
    view.show();
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    // Thumbnails of the shown rows read before the timing, as they are once the tab has shown.
    view.render(&target);
    if (!QTest::qWaitFor([&] { return view.decorationsPending() == 0; }, 20000))
        state.SkipWithError("the thumbnails were never read");
    int selection = 0;
    for (auto _ : state) {
        if (movesSelection) {
            view.setSelection(++selection % 8);
        } else {
            std::rotate(entries.begin(), entries.begin() + 1, entries.end());
            view.setEntries(entries);
        }
        QCoreApplication::sendPostedEvents();
        view.render(&target);
    }
    state.SetLabel(QStringLiteral("%1 entries, %2").arg(count).arg(movesSelection ? "selection moved" : "history changed").toStdString());
}
BENCHMARK(BM_ClipboardTabRepaints)->Args({500, 0})->Args({500, 1})->Unit(benchmark::kMillisecond);

} // namespace
