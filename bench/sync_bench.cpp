// Sync passes over 5,000 items of 1 KiB on a cloud in memory (first pass and unchanged pass), and
// the sync passphrase's key derivation at the production limits.
#include "platform/user_defaults.h"
#include "sync/couch/sync_content_cipher.h"
#include "sync/fixtures/fake_sync_cloud.h"
#include "sync/fixtures/memory_collection.h"
#include "sync/sync_engine.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vl::sync;

namespace {

struct Setup {
    Setup()
    {
        defaults = std::make_unique<vl::platform::UserDefaults>(dir.filePath(QStringLiteral("app.json")));
        store = std::make_shared<SyncStore>(*defaults);
        cloud = std::make_shared<vl::test::FakeSyncCloud>();
        for (int i = 0; i < 5000; ++i)
            snippets.values[QStringLiteral("item-%1").arg(i, 5, 10, QChar(u'0'))] =
                SyncValue::string(QString(1024, QChar(u'a' + i % 26)));
        for (int i = 0; i < 40; ++i)
            settings.values[QStringLiteral("key-%1").arg(i)] = SyncValue::number(i);
        SyncEngine::Parts parts;
        parts.cloud = cloud;
        parts.store = store;
        parts.collections = {&settings, &snippets};
        engine = std::make_unique<SyncEngine>(std::move(parts));
    }
    void pass() { QCoro::waitFor(engine->run(false)); }

    QTemporaryDir dir;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    std::shared_ptr<SyncStore> store;
    std::shared_ptr<vl::test::FakeSyncCloud> cloud;
    vl::test::MemoryCollection settings{QStringLiteral("settings"), QStringLiteral("Settings")};
    vl::test::MemoryCollection snippets{QStringLiteral("snippets"), QStringLiteral("Snippets")};
    std::unique_ptr<SyncEngine> engine;
};

void BM_FirstPass5000(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Setup setup;
        state.ResumeTiming();
        setup.pass();
        benchmark::DoNotOptimize(setup.cloud->records.size());
    }
}
BENCHMARK(BM_FirstPass5000)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_UnchangedPass5000(benchmark::State& state)
{
    Setup setup;
    setup.pass();
    for (auto _ : state)
        setup.pass();
    if (setup.cloud->sendCount != 1)
        state.SkipWithError("an unchanged pass sent something");
}
BENCHMARK(BM_UnchangedPass5000)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_KeyDerivationModerate(benchmark::State& state)
{
    const QByteArray salt = SyncContentCipher::makeSalt();
    for (auto _ : state)
        benchmark::DoNotOptimize(SyncContentCipher::deriveKey(QStringLiteral("passphrase"), salt,
                                                              SyncContentCipher::Limits::moderate()));
}
BENCHMARK(BM_KeyDerivationModerate)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SealAndOpen1KiB(benchmark::State& state)
{
    const SyncContentCipher cipher(QByteArray(32, 'k'));
    const QByteArray plain(1024, 'p');
    const QByteArray associated = SyncContentCipher::associatedData(QStringLiteral("zone"), QStringLiteral("snippets.x"), 1, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher.open(cipher.seal(plain, associated), associated));
}
BENCHMARK(BM_SealAndOpen1KiB);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
