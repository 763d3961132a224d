// Parsing shortcut texts runs for every row that shows a shortcut, so it must stay cheap.
#include "core/keyboard_shortcut_registry.h"

#include <benchmark/benchmark.h>

using vl::core::KeyboardShortcutRegistry;

static void BM_ParseNamedKey(benchmark::State& state)
{
    const QString text = QStringLiteral("⌥⇧⌘ Escape");
    for (auto _ : state)
        benchmark::DoNotOptimize(KeyboardShortcutRegistry::parsedShortcut(text));
}
BENCHMARK(BM_ParseNamedKey);

static void BM_ParsePrintableKey(benchmark::State& state)
{
    const QString text = QStringLiteral("⇧⌘k");
    for (auto _ : state)
        benchmark::DoNotOptimize(KeyboardShortcutRegistry::parsedShortcut(text));
}
BENCHMARK(BM_ParsePrintableKey);

static void BM_CanonicalShortcutFromEvidence(benchmark::State& state)
{
    const vl::core::AXShortcutEvidence evidence{QStringLiteral("\r"), 0, 11, 36};
    for (auto _ : state)
        benchmark::DoNotOptimize(KeyboardShortcutRegistry::canonicalShortcut(evidence));
}
BENCHMARK(BM_CanonicalShortcutFromEvidence);
