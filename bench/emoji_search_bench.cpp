// The emoji catalogue beside the program: one search over the whole library, and a whole load
// (decode, check against the colour emoji font, tokens) as the Emoji tab runs it off the main
// thread.
#include "capabilities/emoji/emoji_library.h"

#include <QFile>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

QString catalogPath()
{
    return QStringLiteral(VL_SOURCE_DIR "/share/vellumet/emoji.json");
}

QGuiApplication& application()
{
    static int argc = 3;
    static char name[] = "bench", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

void EmojiSearchWholeCatalogue(benchmark::State& state)
{
    QFile file(catalogPath());
    file.open(QIODevice::ReadOnly);
    const auto library = vl::emoji::EmojiLibrary::unchecked(vl::emoji::EmojiCatalog::decode(file.readAll()));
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
    application();
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::emoji::EmojiLibrary::load(catalogPath()));
}
BENCHMARK(EmojiLibraryLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
