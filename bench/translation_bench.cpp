// Translation's speed targets: one English sentence into Spanish through Apertium (request to
// text), language identification of 300 characters, a save into a full recent list, and eSpeak NG
// rendering a 40-word sentence (first buffer and the whole WAV).
#include "capabilities/translation/recent_translations.h"
#include "language/apertium_translator.h"
#include "language/espeak_speech_renderer.h"
#include "language/translated_speech_player.h"
#include "language/translation_languages.h"

#include "bench_application.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

namespace {

QCoreApplication& application()
{
    return vl::bench::benchApplication();
}

const QString sentence = QStringLiteral("The cat is sleeping on the red sofa.");

// Request to text, each time with a translator that has never run the pair.
void BM_ApertiumFirstRequest(benchmark::State& state)
{
    application();
    for (auto _ : state) {
        vl::language::ApertiumTranslator translator;
        translator.modes();
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        bool translated = false;
        translator.translate(sentence, QStringLiteral("en"), QStringLiteral("es"),
                             [&](const vl::language::TranslateResult& result) {
                                 translated = result.text.has_value();
                                 loop.quit();
                             });
        loop.exec();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        if (!translated)
            state.SkipWithError("no translation");
    }
}
BENCHMARK(BM_ApertiumFirstRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Later requests of the same pair on one translator whose chain already runs (one request
// before the timing starts it).
void BM_ApertiumLaterRequest(benchmark::State& state)
{
    application();
    vl::language::ApertiumTranslator translator;
    {
        QEventLoop loop;
        bool translated = false;
        translator.translate(sentence, QStringLiteral("en"), QStringLiteral("es"),
                             [&](const vl::language::TranslateResult& result) {
                                 translated = result.text.has_value();
                                 loop.quit();
                             });
        loop.exec();
        if (!translated || translator.warmChainGroup() == 0) {
            state.SkipWithError("the chain did not start");
            return;
        }
    }
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        translator.translate(sentence + QStringLiteral(" %1").arg(++n), QStringLiteral("en"), QStringLiteral("es"),
                             [&](const vl::language::TranslateResult&) { loop.quit(); });
        loop.exec();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ApertiumLaterRequest)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Without a warm chain: one `apertium -u <mode>` per request.
void BM_ApertiumOneCallPerRequest(benchmark::State& state)
{
    application();
    vl::language::ApertiumTranslator::Configuration configuration;
    configuration.keepsChainWarm = false;
    vl::language::ApertiumTranslator translator(configuration);
    translator.modes();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        translator.translate(sentence, QStringLiteral("en"), QStringLiteral("es"),
                             [&](const vl::language::TranslateResult&) { loop.quit(); });
        loop.exec();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ApertiumOneCallPerRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_IdentifyLanguage300Characters(benchmark::State& state)
{
    const QString text = QStringLiteral(
        "Le chat dort sur le canapé rouge pendant que les enfants jouent dans le jardin. Leur grand-mère prépare "
        "le déjeuner dans la cuisine et leur père lit le journal sur la terrasse. Il fait beau aujourd'hui, le "
        "soleil brille et les oiseaux chantent dans les arbres du parc voisin depuis le matin très tôt.");
    application();
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::language::TranslationLanguages::identify(text.left(300)));
}
BENCHMARK(BM_IdentifyLanguage300Characters)->Unit(benchmark::kMicrosecond);

void BM_SaveIntoAFullRecentList(benchmark::State& state)
{
    application();
    QTemporaryDir folder;
    vl::translation::RecentTranslations recents(folder.filePath(QStringLiteral("recent-translations.json")));
    for (int i = 0; i < 50; ++i)
        recents.save(QStringLiteral("text %1").arg(i), QStringLiteral("texto %1").arg(i), QStringLiteral("en"),
                     QStringLiteral("es"));
    int n = 0;
    for (auto _ : state)
        recents.save(QStringLiteral("new text %1").arg(++n), QStringLiteral("texto nuevo"), QStringLiteral("en"),
                     QStringLiteral("es"));
}
BENCHMARK(BM_SaveIntoAFullRecentList)->Unit(benchmark::kMillisecond);

// A 40-word sentence: the whole WAV (manual time) and, as a counter, the first buffer.
void BM_EspeakRender40Words(benchmark::State& state)
{
    application();
    vl::language::EspeakSpeechRenderer renderer;
    const auto voice = vl::language::TranslatedSpeechPlayer::voiceIdentifier(QStringLiteral("en"), renderer.voices());
    const QString text = QStringLiteral(
        "The quick brown fox jumps over the lazy dog while the children play in the garden and their grandmother "
        "prepares lunch in the kitchen, because it is a sunny day and everyone in the family wants to eat outside "
        "under the old apple tree near the river.");
    QTemporaryDir folder;
    int n = 0;
    double firstBuffer = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        const auto job = renderer.render(text, *voice, folder.filePath(QStringLiteral("%1.wav").arg(++n)),
                                         [&](const vl::language::SpeechRenderOutcome&) { loop.quit(); });
        loop.exec();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        firstBuffer += double(job->firstBufferMilliseconds.load());
    }
    state.counters["first_buffer_ms"] = firstBuffer / double(n);
}
BENCHMARK(BM_EspeakRender40Words)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
