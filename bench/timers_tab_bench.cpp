// The Timers tab with 10,000 timers: opening it (the rows worked out, the list laid out and
// painted offscreen once) and what the process holds in memory with it open.
#include "capabilities/timers/timer_tab_results.h"

#include "platform/timers/monotonic_tick_scheduler.h"
#include "support/manual_scheduler.h"

#include "bench_application.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>

#include <memory>

namespace {

using vl::timers::TimerStore;
using vl::timers::TimerTabResults;

// Resident memory of this process in MiB, from the kernel's own count.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

void BM_TimersTabOpensWithTenThousandTimers(benchmark::State& state)
{
    vl::bench::benchApplication();
    vl::support::ManualScheduler clock;
    vl::platform::MonotonicTickScheduler scheduler{clock, clock};
    TimerStore::Environment environment;
    environment.now = [&clock] { return clock.now(); };
    environment.scheduler = &scheduler;
    TimerStore store(std::move(environment));
    store.activate();
    for (int i = 0; i < int(state.range(0)); ++i)
        store.start(60 + i, QStringLiteral("timer %1").arg(i));
    QImage canvas(720, 420, QImage::Format_ARGB32_Premultiplied);
    double open = 0;
    for (auto _ : state) {
        TimerTabResults results(store, [] { return true; }, QString(), 0, {});
        results.resize(720, 420);
        results.render(&canvas);
        benchmark::DoNotOptimize(canvas.bits());
        open = residentMiB();
    }
    state.counters["rss_mib_tab_open"] = open;
}
BENCHMARK(BM_TimersTabOpensWithTenThousandTimers)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
