// The Search tab re-ranks on every keystroke: the ranking alone over 10,000 candidates, and one
// keystroke (assigning the query until the items hold the ranked list) over 500 applications and
// a home-folder index of 200,000 names. The index here is a plain in-memory scan that answers at
// once, which bounds what the real index costs on the main thread.
#include "core/capability_catalog.h"
#include "quicksearch/quick_search_descriptor.h"
#include "quicksearch/quick_search_model.h"
#include "quicksearch/ranking/result_ranking.h"
#include "quicksearch/items/search_words.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <map>

namespace {

using namespace vl::quicksearch;

const QStringList kWords{"studio", "code", "report", "calendar", "music", "photo", "terminal", "notes",
                         "draft",  "mail", "budget", "invoice",  "chart", "video", "backup",   "Café",
                         "Résumé", "map",  "player", "editor",   "viewer", "sync", "archive",  "game"};

QString randomName(QRandomGenerator& random, int words)
{
    QStringList parts;
    for (int i = 0; i < words; ++i)
        parts << kWords[int(random.bounded(kWords.size()))];
    return parts.join(u' ');
}

void registerCatalog()
{
    static const bool registered = [] {
        vl::core::CapabilityCatalog::registerDescriptors({quickSearchDescriptor()});
        return true;
    }();
    (void)registered;
}

void rankTenThousand(benchmark::State& state)
{
    registerCatalog();
    QRandomGenerator random(7);
    RankingInput input;
    input.query = QStringLiteral("code");
    for (int i = 0; i < 10000; ++i)
        input.results.push_back(QuickSearchResult::application(QStringLiteral("/apps/%1.desktop").arg(i),
                                                               randomName(random, 3)));
    // The model folds its applications' names once, when it receives them.
    for (auto& result : input.results)
        result.foldedName = foldForSearch(result.displayName());
    input.commands = QuickSearchCommand::all();
    for (auto _ : state)
        benchmark::DoNotOptimize(rankQuickSearchItems(input));
    state.SetItemsProcessed(state.iterations() * 10000);
}

// Answers every search at once with the first 30 names that contain the folded text. The real
// index searches on its worker thread; `prepared` answers from results found beforehand, so that
// only the main thread's share (applying and ranking the results) is measured.
class ScanningIndex final : public QuickSearchFileSearching {
public:
    explicit ScanningIndex(int count)
    {
        QRandomGenerator random(11);
        for (int i = 0; i < count; ++i) {
            const QString name = randomName(random, 2).replace(u' ', u'-') + QStringLiteral("-%1.txt").arg(i);
            m_paths.push_back(QStringLiteral("/home/u/d%1/").arg(i % 997) + name);
            m_folded.push_back(foldForSearch(name));
        }
    }
    void setResultsHandler(ResultsHandler handler) override { m_handler = std::move(handler); }
    void prepare(const QStringList& texts)
    {
        for (const QString& text : texts)
            m_prepared[text] = scan(text);
    }
    void search(const QString& text) override
    {
        const auto found = m_prepared.find(text);
        const auto results = found != m_prepared.end() ? found->second : scan(text);
        if (m_handler)
            m_handler(text, results);
    }
    std::vector<QuickSearchResult> scan(const QString& text) const
    {
        const QString folded = foldForSearch(text);
        std::vector<QuickSearchResult> results;
        for (size_t i = 0; i < m_folded.size() && results.size() < 30; ++i) {
            if (m_folded[i].contains(folded))
                results.push_back(QuickSearchResult::file(m_paths[i]));
        }
        return results;
    }
    void cancel() override {}

private:
    std::vector<QString> m_paths;
    std::vector<QString> m_folded;
    std::map<QString, std::vector<QuickSearchResult>> m_prepared;
    ResultsHandler m_handler;
};

void keystroke(benchmark::State& state)
{
    registerCatalog();
    QTemporaryDir dir;
    RecentItemStore recents(dir.filePath("recent-items.json"));
    ApplicationUsageStore usage(dir.filePath("application-usage.json"));
    ScanningIndex index(int(state.range(0)));
    QuickSearchModel::Options options;
    options.recentItems = &recents;
    options.applicationUsage = &usage;
    options.fileSearching = state.range(0) > 0 ? &index : nullptr;
    QuickSearchModel model(options);
    QRandomGenerator random(3);
    std::vector<QuickSearchResult> apps;
    for (int i = 0; i < 500; ++i)
        apps.push_back(QuickSearchResult::application(QStringLiteral("/apps/a%1.desktop").arg(i), randomName(random, 2)));
    model.setApplications(apps);
    for (int i = 0; i < 50; ++i)
        usage.recordOpen(apps[size_t(i) * 7].usageKey());
    const QStringList typed{"c", "co", "cod", "code", "code ", "code s", "code st"};
    if (state.range(1))
        index.prepare(typed);
    qsizetype next = 0;
    for (auto _ : state) {
        model.setQuery(typed[next]);
        next = (next + 1) % typed.size();
        benchmark::DoNotOptimize(model.items().size());
    }
}

} // namespace

BENCHMARK(rankTenThousand)->Unit(benchmark::kMicrosecond);
// {entries of the file index, whether its answers were found beforehand}: no index; the index
// scanning 200,000 names on the main thread; the index answering from its worker (prepared).
BENCHMARK(keystroke)->Args({0, 0})->Args({200000, 0})->Args({200000, 1})->Unit(benchmark::kMicrosecond)->ComputeStatistics("median", [](const std::vector<double>& v) {
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
});
