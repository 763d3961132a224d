// The home folder's file-name index over a generated tree of 200,000 entries (20,000 folders of
// nine files each): reading the tree into the index (what the worker does at start, with and
// without placing the inotify watches), the index's memory per entry, and one search.
#include "platform/search/file_name_table.h"
#include "platform/search/linux/home_tree_reader.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace {

using vl::platform::FileNameTable;
using vl::platform::HomeTreeReader;

constexpr int kTopFolders = 200;
constexpr int kFoldersPerTop = 100; // 20,000 folders in all, 20,200 with the top ones
constexpr int kFilesPerFolder = 9;

const char* const kWords[] = {"report", "invoice", "holiday", "Café", "notes", "draft", "photo", "résumé",
                              "budget", "plan", "letter", "scan", "backup", "slides", "song", "video"};

// Made once per process: 200 + 20,000 folders and 180,000 files (200,200 entries).
const QString& tree()
{
    static std::unique_ptr<QTemporaryDir> root;
    static QString path;
    if (root)
        return path;
    root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vl-index-bench-XXXXXX"));
    path = root->path();
    int serial = 0;
    for (int top = 0; top < kTopFolders; ++top) {
        const QString topPath = path + QStringLiteral("/Folder %1").arg(top);
        for (int folder = 0; folder < kFoldersPerTop; ++folder) {
            const QString folderPath = topPath + QStringLiteral("/%1 %2").arg(QString::fromUtf8(kWords[folder % 16])).arg(folder);
            QDir().mkpath(folderPath);
            for (int file = 0; file < kFilesPerFolder; ++file, ++serial) {
                QFile f(folderPath + QStringLiteral("/%1 %2.txt").arg(QString::fromUtf8(kWords[(serial * 7) % 16])).arg(serial));
                f.open(QIODevice::WriteOnly);
            }
        }
        // A hidden folder per top folder, skipped by the reader.
        QDir().mkpath(topPath + QStringLiteral("/.cache/skipped"));
    }
    return path;
}

void BuildIndex(benchmark::State& state)
{
    const QString& root = tree();
    const bool watches = state.range(0) != 0;
    std::size_t entries = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        FileNameTable table(root);
        int inotify = watches ? ::inotify_init1(IN_CLOEXEC) : -1;
        HomeTreeReader::readAll(table, [&](FileNameTable::EntryId, const std::string& path) {
            if (inotify >= 0)
                ::inotify_add_watch(inotify, path.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
        });
        entries = table.size();
        bytes = table.memoryUsage();
        if (inotify >= 0)
            ::close(inotify);
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
    state.counters["bytes_per_entry"] = double(bytes) / double(entries);
}
BENCHMARK(BuildIndex)->Arg(0)->Arg(1)->ArgName("watches")->Unit(benchmark::kMillisecond)->Iterations(3);

// A table of `count` entries built in memory with the same kind of names as the tree on disk (the
// index holds names only, so a million entries need no million files).
const FileNameTable& tableOf(std::size_t count)
{
    static std::map<std::size_t, std::unique_ptr<FileNameTable>> tables;
    auto& table = tables[count];
    if (table)
        return *table;
    table = std::make_unique<FileNameTable>(QStringLiteral("/home/bench"));
    std::size_t made = 0;
    for (int top = 0; made < count; ++top) {
        const auto topId = table->add(FileNameTable::root, QStringLiteral("Folder %1").arg(top).toStdString(), true);
        ++made;
        for (int folder = 0; folder < kFoldersPerTop && made < count; ++folder) {
            const auto folderId = table->add(
                topId, QStringLiteral("%1 %2").arg(QString::fromUtf8(kWords[folder % 16])).arg(folder).toStdString(), true);
            ++made;
            for (int file = 0; file < kFilesPerFolder && made < count; ++file, ++made)
                table->add(folderId,
                           QStringLiteral("%1 %2.txt").arg(QString::fromUtf8(kWords[(made * 7) % 16])).arg(made).toStdString(),
                           false);
        }
    }
    return *table;
}

// One search of a text typed afresh (nothing typed before it in common), at 200,000 and 1,000,000
// entries, for texts of one to six letters.
void Search(benchmark::State& state, const QString& text)
{
    const FileNameTable& table = tableOf(std::size_t(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table.search(QStringLiteral("\u2603"), 30); // forgets the last search
        state.ResumeTiming();
        found = table.search(text, 30).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["results"] = double(found);
    state.counters["bytes_per_entry"] = double(table.memoryUsage()) / double(table.size());
}
BENCHMARK_CAPTURE(Search, single_letter, QStringLiteral("e"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, two_letters, QStringLiteral("re"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, common_word, QStringLiteral("report"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, accented, QStringLiteral("RESUME"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, rare, QStringLiteral("12345"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Typing "report" one letter at a time: the time of each keystroke, on average over the word.
void TypingAWord(benchmark::State& state)
{
    const FileNameTable& table = tableOf(std::size_t(state.range(0)));
    const QString word = QStringLiteral("report");
    for (auto _ : state) {
        state.PauseTiming();
        table.search(QStringLiteral("\u2603"), 30);
        state.ResumeTiming();
        for (qsizetype length = 1; length <= word.size(); ++length)
            benchmark::DoNotOptimize(table.search(word.left(length), 30).size());
    }
    state.counters["seconds_per_keystroke"] =
        benchmark::Counter(double(word.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(TypingAWord)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
