// The home folder's file-name index over a generated tree of 200,000 entries (20,000 folders of
// nine files each): reading the tree into the index and laying it out in answer order (what the
// worker does at start, with and without placing the inotify watches), the layout alone at 200,000
// and 1,000,000 entries, the index's memory per entry, one search of a text typed afresh, and each
// keystroke of a word typed on.
//
// Memory is measured, not counted: the heap bytes in use (glibc's mallinfo2, mapped blocks
// included) after the table is built less those before, over the live entries.
#include "platform/search/file_name_table.h"
#include "platform/search/linux/home_tree_reader.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>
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

// The heap bytes in use now.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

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
        const std::size_t before = heapInUse();
        FileNameTable table(root);
        int inotify = watches ? ::inotify_init1(IN_CLOEXEC) : -1;
        HomeTreeReader::readAll(table, [&](FileNameTable::EntryId, const std::string& path) {
            if (inotify >= 0)
                ::inotify_add_watch(inotify, path.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR);
        });
        table.seal();
        entries = table.size();
        bytes = heapInUse() - before;
        if (inotify >= 0)
            ::close(inotify);
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
    state.counters["bytes_per_entry"] = double(bytes) / double(entries);
}
BENCHMARK(BuildIndex)->Arg(0)->Arg(1)->ArgName("watches")->Unit(benchmark::kMillisecond)->Iterations(3);

// A table of `count` entries built in memory with the same kind of names as the tree on disk (the
// index holds names only, so a million entries need no million files), laid out as the index
// worker leaves it after reading the tree. Also answers its measured size.
struct BuiltTable {
    std::unique_ptr<FileNameTable> table;
    std::size_t bytes = 0;
};

void fill(FileNameTable& table, std::size_t count)
{
    std::size_t made = 0;
    for (int top = 0; made < count; ++top) {
        const auto topId = table.add(FileNameTable::root, QStringLiteral("Folder %1").arg(top).toStdString(), true);
        ++made;
        for (int folder = 0; folder < kFoldersPerTop && made < count; ++folder) {
            const auto folderId = table.add(
                topId, QStringLiteral("%1 %2").arg(QString::fromUtf8(kWords[folder % 16])).arg(folder).toStdString(), true);
            ++made;
            for (int file = 0; file < kFilesPerFolder && made < count; ++file, ++made)
                table.add(folderId,
                          QStringLiteral("%1 %2.txt").arg(QString::fromUtf8(kWords[(made * 7) % 16])).arg(made).toStdString(),
                          false);
        }
    }
}

const BuiltTable& tableOf(std::size_t count)
{
    static std::map<std::size_t, BuiltTable> tables;
    auto& built = tables[count];
    if (built.table)
        return built;
    const std::size_t before = heapInUse();
    auto table = std::make_unique<FileNameTable>(QStringLiteral("/home/bench"));
    fill(*table, count);
    table->seal();
    built.bytes = heapInUse() - before;
    built.table = std::move(table);
    return built;
}

// Laying a table read in tree order out in answer order (the worker does it once the tree is read,
// off the main thread).
void Seal(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        FileNameTable table(QStringLiteral("/home/bench"));
        fill(table, std::size_t(state.range(0)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(table.seal().size());
    }
}
BENCHMARK(Seal)->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

void countMemory(benchmark::State& state, const BuiltTable& built)
{
    state.counters["bytes_per_entry"] = double(built.bytes) / double(built.table->size());
}

// Makes the table forget its last search, so that the next one starts afresh.
void forget(const FileNameTable& table)
{
    table.search(QStringLiteral("\u2603"), 30);
}

// One search of a text typed afresh (nothing typed before it in common), at 200,000 and 1,000,000
// entries, for texts of one to six letters, and one found nowhere (every name read).
void Search(benchmark::State& state, const QString& text)
{
    const BuiltTable& built = tableOf(std::size_t(state.range(0)));
    const FileNameTable& table = *built.table;
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forget(table);
        state.ResumeTiming();
        found = table.search(text, 30).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["results"] = double(found);
    countMemory(state, built);
}
BENCHMARK_CAPTURE(Search, single_letter, QStringLiteral("e"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, single_digit, QStringLiteral("7"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, two_letters, QStringLiteral("re"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, common_word, QStringLiteral("report"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, accented, QStringLiteral("RESUME"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, rare, QStringLiteral("12345"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, nowhere, QStringLiteral("quokka"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Typing a word one letter at a time: the time of each keystroke, on average over the word.
void TypingAWord(benchmark::State& state, const QString& word)
{
    const FileNameTable& table = *tableOf(std::size_t(state.range(0))).table;
    for (auto _ : state) {
        state.PauseTiming();
        forget(table);
        state.ResumeTiming();
        for (qsizetype length = 1; length <= word.size(); ++length)
            benchmark::DoNotOptimize(table.search(word.left(length), 30).size());
    }
    state.counters["seconds_per_keystroke"] =
        benchmark::Counter(double(word.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(TypingAWord, report, QStringLiteral("report"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TypingAWord, rare, QStringLiteral("report 12345"))->Arg(200000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One keystroke of a word typed on: the letters before it were searched one by one (untimed), the
// last one is timed. Every length of the word, so the slowest keystroke shows.
void Keystroke(benchmark::State& state, const QString& word)
{
    const FileNameTable& table = *tableOf(std::size_t(state.range(0))).table;
    const auto length = qsizetype(state.range(1));
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forget(table);
        for (qsizetype typed = 1; typed < length; ++typed)
            table.search(word.left(typed), 30);
        state.ResumeTiming();
        found = table.search(word.left(length), 30).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["results"] = double(found);
}
BENCHMARK_CAPTURE(Keystroke, report_12345, QStringLiteral("report 12345"))
    ->ArgsProduct({{200000, 1000000}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}})
    ->ArgNames({"entries", "letters"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
