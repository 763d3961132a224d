// Folding runs on every keystroke of a search over every candidate title, so its cost per text
// matters: plain ASCII (the common case, fast path), accented Latin, and a long mixed text.
#include "support/text_folding.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

void fold(benchmark::State& state, const QString& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(vl::support::foldCaseAndDiacritics(text));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

const QString asciiTitle = QStringLiteral("Visual Studio Code");
const QString accentedTitle = QStringLiteral("Ärger über Café-Öffnungszeiten à Besançon");
const QString longMixed = QStringLiteral("Straße naïve résumé ΣΊΣΥΦΟΣ İstanbul 한국어 Łódź plain ascii words ").repeated(40);

} // namespace

BENCHMARK_CAPTURE(fold, ascii_title, asciiTitle);
BENCHMARK_CAPTURE(fold, accented_title, accentedTitle);
BENCHMARK_CAPTURE(fold, long_mixed_text, longMixed);
