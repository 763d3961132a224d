// shares.json is read whole at launch and rewritten whole on every committed part, so one load and
// one commit of a large file bound launch time and the pause between two video parts.
#include "share/share_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

vl::share::ShareRecord benchRecord(int n)
{
    vl::share::ShareRecord record;
    record.id = QStringLiteral("Share%1").arg(n);
    record.url = QUrl(QStringLiteral("https://share.example.org/s/Share%1").arg(n));
    record.markdownURL = QUrl(QStringLiteral("https://share.example.org/s/Share%1.md").arg(n));
    record.recording = QStringLiteral("2025-03-01 10.%1.00").arg(n % 60, 2, 10, QLatin1Char('0'));
    record.title = QStringLiteral("Recording 2025-03-01 10:%1").arg(n % 60, 2, 10, QLatin1Char('0'));
    record.createdAt = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC).addSecs(n);
    record.durationMs = 60000 + n;
    record.source = vl::share::ShareSourceVideo{QStringLiteral("display-1.mp4"), 50'000'000 + n, record.createdAt};
    record.videoBytes = 40'000'000;
    record.partBytes = 8 << 20;
    for (int p = 1; p <= 5; ++p)
        record.parts.push_back({p, QStringLiteral("\"etag-%1-%2\"").arg(n).arg(p)});
    record.videoDone = true;
    record.inputsSent = true;
    record.document = vl::share::ShareRecord::Document::live;
    return record;
}

struct BenchFiles {
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("screengrabs/shares.json")); }
    QString uploads() const { return dir.filePath(QStringLiteral("screengrabs/share-uploads")); }
};

void writeThousand(const BenchFiles& files)
{
    vl::share::ShareStore store(files.file(), files.uploads());
    std::vector<vl::share::ShareRecord> records;
    for (int n = 0; n < 1000; ++n)
        records.push_back(benchRecord(n));
    store.setRecords(records);
    store.save();
}

void BM_LoadThousandShares(benchmark::State& state)
{
    BenchFiles files;
    writeThousand(files);
    for (auto _ : state) {
        vl::share::ShareStore store(files.file(), files.uploads());
        benchmark::DoNotOptimize(store.records().size());
    }
}
BENCHMARK(BM_LoadThousandShares)->Unit(benchmark::kMillisecond);

// One part's commit: the running record gets one more part and the whole file is written.
void BM_CommitPartAmongThousandShares(benchmark::State& state)
{
    BenchFiles files;
    writeThousand(files);
    vl::share::ShareStore store(files.file(), files.uploads());
    vl::share::ShareRecord running = store.records().front();
    running.videoDone = false;
    int n = 100;
    for (auto _ : state) {
        running.parts.push_back({++n, QStringLiteral("\"etag\"")});
        store.put(running);
    }
}
BENCHMARK(BM_CommitPartAmongThousandShares)->Unit(benchmark::kMillisecond);

} // namespace
