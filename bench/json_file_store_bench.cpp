// Every feature store loads its whole file at launch and rewrites it whole on each change, so the
// cost of one load and one save of a large store bounds launch time and the latency of an edit.
// The store here holds 10,000 snippet-sized records in a lenient list, as the snippet library does.
#include "foundation/json_file_store.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QUuid>

namespace {

struct SnippetRecord {
    QUuid id;
    QString keyword;
    QString title;
    QString text;
    QDateTime createdAt;
    QDateTime modifiedAt;
    bool isSensitive = false;

    friend bool operator==(const SnippetRecord&, const SnippetRecord&) = default;

    static SnippetRecord decode(const vl::support::Decoder& d)
    {
        return {d.decode<QUuid>("id"),           d.decode<QString>("keyword"),      d.decode<QString>("title"),
                d.decode<QString>("text"),       d.decode<QDateTime>("createdAt"), d.decode<QDateTime>("modifiedAt"),
                d.decode<bool>("isSensitive")};
    }
    QJsonValue toJson() const
    {
        return vl::support::ObjectEncoder()
            .set("id", id)
            .set("keyword", keyword)
            .set("title", title)
            .set("text", text)
            .set("createdAt", createdAt)
            .set("modifiedAt", modifiedAt)
            .set("isSensitive", isSensitive);
    }
};

using Snippets = vl::foundation::LenientList<SnippetRecord>;
constexpr int recordCount = 10000;

Snippets makeSnippets()
{
    Snippets snippets;
    const QDateTime base(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    for (int index = 0; index < recordCount; ++index) {
        snippets.elements.push_back({QUuid::createUuid(), QStringLiteral(";sig%1").arg(index),
                                     QStringLiteral("Signature %1").arg(index),
                                     QStringLiteral("Kind regards,\nSomeone Example\nhttps://example.com/people/%1\n"
                                                    "Phone +44 20 7946 %2 - sent from the office")
                                         .arg(index)
                                         .arg(index % 10000, 4, 10, QLatin1Char('0')),
                                     base.addSecs(index * 60), base.addSecs(index * 90), index % 17 == 0});
    }
    return snippets;
}

vl::foundation::JSONFileStoreConfiguration configuration(const QTemporaryDir& dir)
{
    return {.path = dir.filePath("snippets/snippets.json"),
            .name = QStringLiteral("snippets"),
            .recovery = vl::foundation::JSONFileRecovery::keepACopy};
}

void saveStore(benchmark::State& state)
{
    QTemporaryDir dir;
    const Snippets snippets = makeSnippets();
    vl::foundation::JSONFileStore<Snippets> store(configuration(dir));
    store.load();
    for (auto _ : state)
        store.save(snippets);
    state.SetItemsProcessed(state.iterations() * recordCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(dir.filePath("snippets/snippets.json")).size());
}

void loadStore(benchmark::State& state)
{
    QTemporaryDir dir;
    {
        vl::foundation::JSONFileStore<Snippets> writer(configuration(dir));
        writer.load();
        writer.save(makeSnippets());
    }
    vl::foundation::JSONFileStore<Snippets> store(configuration(dir));
    for (auto _ : state) {
        auto loaded = store.load();
        if (loaded.kind != vl::foundation::JSONFileLoadKind::loaded || loaded.value->elements.size() != recordCount)
            state.SkipWithError("the store did not load whole");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
    state.SetBytesProcessed(state.iterations() * QFileInfo(dir.filePath("snippets/snippets.json")).size());
}

} // namespace

BENCHMARK(saveStore)->Unit(benchmark::kMillisecond);
BENCHMARK(loadStore)->Unit(benchmark::kMillisecond);
