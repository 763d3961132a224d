// Keyword expansion's work per typed key against a library of 1,000 keywords (and the first key
// after a change of the library), and the ZIP
// reader opening and extracting a 4 MiB export.
#include "capabilities/snippets/expansion/keyword_buffer.h"
#include "capabilities/snippets/expansion/keyword_expansion_controller.h"
#include "capabilities/snippets/store/snippet_store.h"
#include "capabilities/snippets/import/zip_archive.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <zlib.h>

using namespace vl::snippets;

namespace {

std::vector<Snippet> library(int count)
{
    std::vector<Snippet> snippets;
    for (int i = 0; i < count; ++i) {
        Snippet snippet;
        snippet.id = QUuid::createUuid();
        snippet.name = QStringLiteral("Snippet %1").arg(i);
        snippet.keyword = QStringLiteral(";kw%1x").arg(i);
        snippets.push_back(snippet);
    }
    return snippets;
}

// One delivered key as keyword expansion handles it: the library's keyword table (made again
// only after the library changed) and the longest-suffix match of the typed characters.
void BM_KeywordMatchPerKey(benchmark::State& state)
{
    SnippetStore::Environment environment;
    environment.secrets = std::make_shared<InMemorySnippetSecretStore>();
    SnippetStore store(std::move(environment));
    store.save(library(1000));
    KeywordExpansionController::Environment expansion;
    expansion.store = &store;
    KeywordExpansionController controller(std::move(expansion));
    const QString typing = QStringLiteral("hello world ");
    qsizetype at = 0;
    for (auto _ : state) {
        controller.handle(vl::foundation::TypedKey::characters(QString(typing.at(at))));
        benchmark::DoNotOptimize(controller.buffer().typed);
        at = (at + 1) % typing.size();
    }
}
BENCHMARK(BM_KeywordMatchPerKey)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Making the keyword table of 1,000 snippets and matching one key against it: the cost of the
// first key after a change of the library.
void BM_KeywordTableAndMatch(benchmark::State& state)
{
    const std::vector<Snippet> snippets = library(1000);
    KeywordBuffer buffer;
    const QString typing = QStringLiteral("hello world ");
    qsizetype at = 0;
    for (auto _ : state) {
        const auto match = buffer.input(vl::foundation::TypedKey::characters(QString(typing.at(at))),
                                        KeywordExpansion::entries(snippets));
        benchmark::DoNotOptimize(match);
        at = (at + 1) % typing.size();
    }
}
BENCHMARK(BM_KeywordTableAndMatch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void put16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}
void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// 1,000 JSON entries of about 4 KiB each, deflated.
QByteArray exportArchive()
{
    QByteArray out, directory;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray name = QByteArray("Export/") + QByteArray::number(i) + ".json";
        const QByteArray data = QByteArray(R"({"alfredsnippet":{"snippet":")") + QByteArray("text ").repeated(800)
            + QByteArray::number(i) + R"(","uid":"u)" + QByteArray::number(i) + R"("}})";
        z_stream stream{};
        deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QByteArray packed(int(deflateBound(&stream, uLong(data.size()))), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
        stream.avail_in = uInt(data.size());
        stream.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_out = uInt(packed.size());
        deflate(&stream, Z_FINISH);
        packed.truncate(int(stream.total_out));
        deflateEnd(&stream);
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034B50);
        for (quint32 v : {20u, 0u, 8u, 0u, 0u})
            put16(out, v);
        put32(out, crc);
        put32(out, quint32(packed.size()));
        put32(out, quint32(data.size()));
        put16(out, quint32(name.size()));
        put16(out, 0);
        out.append(name);
        out.append(packed);
        put32(directory, 0x02014B50);
        for (quint32 v : {20u, 20u, 0u, 8u, 0u, 0u})
            put16(directory, v);
        put32(directory, crc);
        put32(directory, quint32(packed.size()));
        put32(directory, quint32(data.size()));
        put16(directory, quint32(name.size()));
        for (int k = 0; k < 4; ++k)
            put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.append(name);
    }
    const quint32 directoryOffset = quint32(out.size());
    out.append(directory);
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 1000);
    put16(out, 1000);
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

void BM_ZipOpenAndExtractExport(benchmark::State& state)
{
    const QByteArray bytes = exportArchive();
    const ZipArchive::Limits limits{33554432, 10000, 4194304, 33554432};
    qint64 extracted = 0;
    for (auto _ : state) {
        const ZipArchive archive(bytes, limits);
        for (const auto& entry : archive.entries())
            extracted += archive.contents(entry).size();
    }
    state.counters["uncompressedMiB"] = double(extracted) / double(state.iterations()) / (1 << 20);
}
BENCHMARK(BM_ZipOpenAndExtractExport)->Unit(benchmark::kMillisecond);

} // namespace
