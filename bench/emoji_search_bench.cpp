// The emoji catalogue beside the program: one search over the whole library, a whole load
// (decode, check against the colour emoji font, tokens) as the Emoji tab runs it off the main
// thread, and each step of that load on its own.
#include "capabilities/emoji/emoji_library.h"

#include <QFile>
#include <QGuiApplication>

#include "bench_application.h"

#include <benchmark/benchmark.h>

namespace {

QString catalogPath()
{
    return QStringLiteral(VL_SOURCE_DIR "/share/vellumet/emoji.json");
}

QByteArray catalogData()
{
    QFile file(catalogPath());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void EmojiSearchWholeCatalogue(benchmark::State& state)
{
    const auto library = vl::emoji::EmojiLibrary::unchecked(vl::emoji::EmojiCatalog::decode(catalogData()));
    const QStringList recents{QStringLiteral("👍"), QStringLiteral("🎉")};
    const QStringList queries{QStringLiteral("party"), QStringLiteral("thumbs up"), QStringLiteral(":tada:"),
                              QStringLiteral("face")};
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(library.search(queries[i++ % queries.size()], recents));
}
BENCHMARK(EmojiSearchWholeCatalogue)->Unit(benchmark::kMicrosecond);

void EmojiLibraryLoad(benchmark::State& state)
{
    vl::bench::benchApplication();
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::emoji::EmojiLibrary::load(catalogPath()));
}
BENCHMARK(EmojiLibraryLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

void EmojiCatalogDecode(benchmark::State& state)
{
    const QByteArray data = catalogData();
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::emoji::EmojiCatalog::decode(data));
}
BENCHMARK(EmojiCatalogDecode)->Unit(benchmark::kMillisecond);

// Every glyph and tone of the catalogue measured against the font.
void EmojiFontCheckWholeCatalogue(benchmark::State& state)
{
    const auto catalog = vl::emoji::EmojiCatalog::decode(catalogData());
    for (auto _ : state) {
        const auto font = vl::emoji::EmojiLibrary::emojiFont();
        int drawable = 0;
        for (const auto& emoji : catalog.emoji) {
            drawable += vl::emoji::EmojiLibrary::isDrawable(emoji.glyph, *font);
            for (const QString& tone : emoji.tones)
                drawable += vl::emoji::EmojiLibrary::isDrawable(tone, *font);
        }
        benchmark::DoNotOptimize(drawable);
    }
}
BENCHMARK(EmojiFontCheckWholeCatalogue)->Unit(benchmark::kMillisecond);

void EmojiTokensWholeCatalogue(benchmark::State& state)
{
    const auto catalog = vl::emoji::EmojiCatalog::decode(catalogData());
    for (auto _ : state)
        for (const auto& emoji : catalog.emoji)
            benchmark::DoNotOptimize(vl::emoji::EmojiLibrary::makeTokens(emoji));
}
BENCHMARK(EmojiTokensWholeCatalogue)->Unit(benchmark::kMillisecond);

} // namespace
