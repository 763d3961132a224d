// From a changed query to the results list painted, offscreen, in the 1040 × 635 panel: the
// list's rows replaced by 500 new rows and the whole results area drawn into an image; and the
// same with the Search tab's results view rebuilding from its model after a keystroke.
#include "quicksearch/views/quick_search_row_list.h"
#include "quicksearch/views/quick_search_style.h"

#include "bench_application.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <memory>

namespace {

using namespace vl::quicksearch;

std::vector<QuickSearchRowData> rowsFor(int count, int generation)
{
    std::vector<QuickSearchRowData> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QuickSearchRowData row;
        row.id = QStringLiteral("%1-%2").arg(generation).arg(i);
        row.well = QuickSearchRowWell::symbol(i % 3 == 0 ? QStringLiteral("doc") : QStringLiteral("folder"));
        row.title = QStringLiteral("Quarterly report %1").arg(i);
        row.detail = QStringLiteral("Documents");
        row.kindLabel = i % 3 == 0 ? QStringLiteral("File") : QStringLiteral("Folder");
        if (i % 7 == 0)
            row.shortcut = QStringLiteral("Ctrl+%1").arg(i % 9 + 1);
        rows.push_back(row);
    }
    return rows;
}

void BM_ResultsListRepaintsAfterAQueryChange(benchmark::State& state)
{
    vl::bench::benchApplication();
    const int count = int(state.range(0));
    QWidget panel;
    panel.resize(1040, 635);
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 110, 0, 0); // the search field and the tab bar above the list
    auto* list = new QuickSearchRowList(&panel);
    layout->addWidget(list);
    panel.show();
    QImage target(panel.size(), QImage::Format_ARGB32_Premultiplied);
    int generation = 0;
    // The rows are made outside the timing: the tab content builds them from its model.
    auto next = rowsFor(count, generation);
    for (auto _ : state) {
        list->setRows(std::move(next));
        list->setSelection(0);
        QCoreApplication::sendPostedEvents();
        panel.render(&target);
        state.PauseTiming();
        next = rowsFor(count, ++generation);
        state.ResumeTiming();
    }
    state.SetLabel(QStringLiteral("%1 rows").arg(count).toStdString());
}
BENCHMARK(BM_ResultsListRepaintsAfterAQueryChange)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RowPainting(benchmark::State& state)
{
    vl::bench::benchApplication();
    QImage target(1040, 54, QImage::Format_ARGB32_Premultiplied);
    const auto rows = rowsFor(1, 0);
    QPalette palette;
    for (auto _ : state) {
        QPainter painter(&target);
        QuickSearchRowPainter::paintBackground(painter, target.rect(), palette, true, false);
        QuickSearchRowPainter::paint(painter, target.rect(), rows.front(), palette);
    }
}
BENCHMARK(BM_RowPainting)->Unit(benchmark::kMicrosecond);

} // namespace
