// The shortcut coach's costs on the main thread: handing one pointer sample to the detection queue
// (every press, release and drag step goes through it), recording an event into a full history
// (the whole file is rewritten each time) and filtering a full history in the Hotkeys tab (every
// key typed in the search field).
#include "capabilities/coach/detection/manual_action_detector.h"
#include "capabilities/coach/history/shortcut_coach_history.h"
#include "capabilities/coach/tab/shortcut_coach_tab_content.h"

#include "platform/accessibility/simulated_accessibility.h"
#include "support/clock.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

using vl::shortcuts::CoachingEvent;

CoachingEvent benchEvent(int i)
{
    return CoachingEvent{QUuid::createUuid(),
                         QDateTime::currentDateTimeUtc().addSecs(-i),
                         QStringLiteral("Application %1").arg(i % 40),
                         QStringLiteral("Action number %1").arg(i),
                         i % 2 ? QStringLiteral("⌘N") : QStringLiteral("⇧⌘S"),
                         std::nullopt,
                         vl::shortcuts::LiveAXProvenance{},
                         false};
}

class BenchMonitor final : public vl::platform::PointerEventMonitoring {
public:
    SampleHandler& onSample() override { return handler; }
    bool start() override { return true; }
    void stop() override {}
    bool isRunning() const override { return true; }
    SampleHandler handler;
};

class BenchPermissions final : public vl::coach::DetectorPermissionProviding {
public:
    std::vector<vl::coach::RequiredPermission> missingPermissions() const override { return {}; }
};

class BenchProbe final : public vl::coach::ClickTargetProbing {
public:
    std::optional<qint32> processIdentifier(QPointF, const QSet<quint64>&) override { return std::nullopt; }
};

void BM_SampleHandedToTheDetectionQueue(benchmark::State& state)
{
    static const vl::support::SystemClock clock;
    auto sim = std::make_shared<vl::platform::SimulatedAccessibility>();
    vl::foundation::AccessibilityClient client(sim, 0.25f, false);
    std::vector<std::function<void()>> queued;
    vl::coach::ManualActionDetector::Execution execution;
    execution.runOnQueueAfter = [&queued](std::chrono::milliseconds, std::function<void()> job) {
        queued.push_back(std::move(job));
    };
    execution.runOnMainThread = [](std::function<void()>) {};
    auto detector = vl::coach::ManualActionDetector::create(
        {std::make_unique<BenchMonitor>(), std::make_shared<BenchPermissions>(),
         std::make_shared<vl::coach::DetectionPipeline>(client, nullptr, std::make_shared<BenchProbe>(),
                                                        std::make_shared<vl::foundation::AccessibilitySnapshotter>(client)),
         execution, &clock, [] { return QSet<quint64>{}; }});
    detector->start();
    vl::shortcuts::PointerSample sample{vl::shortcuts::PointerSample::Phase::dragged, {100, 100}, {}, 0};
    for (auto _ : state) {
        detector->handleSample(sample);
        if (queued.size() > 4096)
            queued.clear();
    }
}
BENCHMARK(BM_SampleHandedToTheDetectionQueue);

class DiscardingEvents final : public vl::coach::EventPersistence {
public:
    std::vector<CoachingEvent> load() override { return {}; }
    void save(const std::vector<CoachingEvent>&) override {}
    void remove() override {}
};

void BM_RecordIntoAFullHistory(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shortcut_coach/coaching-events.json"));
    auto persistence = std::make_shared<vl::coach::JSONEventPersistence>(
        vl::coach::JSONEventPersistence::Location{path, folder.filePath(QStringLiteral("shortcut_coach"))});
    vl::coach::ShortcutCoachHistory history(persistence, 1000);
    for (int i = 1000; i > 0; --i)
        history.record(benchEvent(i));
    int next = 0;
    for (auto _ : state)
        history.record(benchEvent(--next));
}
BENCHMARK(BM_RecordIntoAFullHistory)->Unit(benchmark::kMillisecond);

void BM_FilterAFullHistory(benchmark::State& state)
{
    vl::coach::ShortcutCoachHistory history(std::make_shared<DiscardingEvents>(), 1000);
    for (int i = 1000; i > 0; --i)
        history.record(benchEvent(i));
    vl::coach::ShortcutCoachTabContent tab(vl::core::QuickSearchTab{QStringLiteral("keyboardShortcutter")}, history,
                                           [] { return true; });
    for (auto _ : state)
        benchmark::DoNotOptimize(tab.rowCount(QStringLiteral("ctrl+n")));
}
BENCHMARK(BM_FilterAFullHistory)->Unit(benchmark::kMillisecond);

} // namespace
