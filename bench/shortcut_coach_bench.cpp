// The shortcut coach's costs on the main thread: handing one pointer sample to the detection queue
// (every press, release and drag step goes through it), recording an event into a full history
// (the whole file is rewritten each time) and filtering a full history in the Hotkeys tab (every
// key typed in the search field).
//
// On an X server (DISPLAY, or an Xvfb of its own when there is none): how many drag samples a
// 1,000 Hz drag hands over to the main thread each second, and how long the detection queue takes
// from a press on the Qt probe's open menu item to the element there and to its snapshot (a
// session bus of its own with accessibility on, openbox and tests/helpers/menu_window.cpp).
#include "capabilities/coach/detection/click_target_probe.h"
#include "capabilities/coach/detection/manual_action_detector.h"
#include "capabilities/coach/history/shortcut_coach_history.h"
#include "capabilities/coach/tab/shortcut_coach_tab_content.h"
#include "capabilities/coach/x11/menu_probe_desktop.h"

#include "foundation/accessibility_snapshotter.h"
#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/accessibility/simulated_accessibility.h"
#include "platform/input/linux/x11_connection.h"
#include "platform/input/linux/x11_input_backend.h"
#include "platform/input/pointer_event_monitor.h"
#include "platform/input/secure_input_state.h"
#include "platform/windowing/linux/x11_window_hit_testing.h"
#include "support/clock.h"

#include <benchmark/benchmark.h>

#include <xcb/xtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using vl::shortcuts::CoachingEvent;

void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "vl_shortcut_coach_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// The X server to run on: DISPLAY's, or an Xvfb of the benchmark's own (kept for the process).
// Empty, or why there is none.
QString ensureDisplay()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return QStringLiteral("no DISPLAY and no Xvfb (scripts/setup --tests installs it)");
    static QProcess* server = nullptr;
    if (!server) {
        server = new QProcess();
        server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server->waitForStarted(10000) || !server->waitForReadyRead(10000))
            return QStringLiteral("Xvfb did not start");
        const QByteArray number = server->readLine().trimmed();
        qputenv("DISPLAY", ":" + number);
        std::atexit([] {
            server->terminate();
            server->waitForFinished(5000);
        });
    }
    return {};
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

namespace {

// A left-button drag of 1,000 steps, one every millisecond (one pixel each, so that every step is
// a motion the server reports), recorded the way the coach's pointer monitor records it: the
// samples handed over to the main thread before the release, per second of the drag as sent (the
// iteration time). The farthest point handed over at the release is not counted.
void BM_ThousandHertzDragHandOversPerSecond(benchmark::State& state)
{
    ensureApplication();
    if (const QString why = ensureDisplay(); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    static const vl::support::SystemClock clock;
    vl::platform::SecureInputState secure;
    vl::platform::X11InputBackend backend(QString(), clock, &secure);
    vl::platform::PointerEventMonitor monitor(backend, true);
    int handedOver = 0;
    monitor.onSample() = [&](const vl::platform::PointerEvent& event) {
        if (event.kind == vl::platform::PointerEventKind::dragged)
            ++handedOver;
    };
    vl::platform::X11Connection xtest{QString()};
    if (!xtest.isUsable() || !xtest.hasExtension(&xcb_test_id) || !monitor.start()) {
        state.SkipWithError("the X server records no input (RECORD and XTest are needed)");
        return;
    }
    auto fake = [&](uint8_t type, uint8_t detail, int x, int y) {
        xcb_test_fake_input(xtest.get(), type, detail, XCB_CURRENT_TIME, xtest.root(), int16_t(x), int16_t(y), 0);
        xcb_flush(xtest.get());
    };
    auto settle = [](int milliseconds) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    constexpr int kSteps = 1000;
    std::vector<double> rates;
    for (auto _ : state) {
        fake(XCB_MOTION_NOTIFY, 0, 100, 100);
        fake(XCB_BUTTON_PRESS, 1, 0, 0);
        settle(100);
        handedOver = 0;
        std::atomic<bool> done = false;
        QElapsedTimer dragTime;
        dragTime.start();
        std::thread mover([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 1; i <= kSteps; ++i) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
                fake(XCB_MOTION_NOTIFY, 0, 100 + i % 800, 100 + i / 800);
            }
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        mover.join();
        const double seconds = double(dragTime.nsecsElapsed()) / 1e9;
        // The hand-overs still on their way, then the release.
        settle(100);
        const int during = handedOver;
        fake(XCB_BUTTON_RELEASE, 1, 0, 0);
        settle(100);
        if (during == 0) {
            state.SkipWithError("the drag was not recorded");
            break;
        }
        state.SetIterationTime(seconds);
        rates.push_back(double(during) / seconds);
    }
    monitor.stop();
    state.counters["samples_per_s"] = double(kSteps);
    state.counters["handovers_per_s_median"] = median(rates);
    state.counters["handovers_per_s_max"] = rates.empty() ? 0 : *std::max_element(rates.begin(), rates.end());
}
BENCHMARK(BM_ThousandHertzDragHandOversPerSecond)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A press on "New Window" of the Qt probe's open File menu, as the detection queue handles it:
// the window under the point by the X server's stack, then the element there over the
// accessibility bus (iteration time and `element_ms_median`), then its snapshot with the
// ancestors and the shortcut (`snapshot_ms_median`, counted from the press as well).
void BM_PressOnAQtMenuItemToElement(benchmark::State& state)
{
    ensureApplication();
    if (const QString why = ensureDisplay(); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    using vl::test::MenuProbeDesktop;
    if (const QString why = MenuProbeDesktop::unavailable(MenuProbeDesktop::Toolkit::qt); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    MenuProbeDesktop desktop;
    if (!desktop.start() || !desktop.startProbe(MenuProbeDesktop::Toolkit::qt, QStringLiteral("Coach bench probe"))) {
        state.SkipWithError(desktop.failure().toStdString().c_str());
        return;
    }
    const vl::foundation::AccessibilityClient client = vl::foundation::AccessibilityClient::forShortcutCoach(
        std::make_shared<vl::platform::AtspiAccessibility>(), QStringLiteral("app.vellumet.bench"));
    auto snapshotter = std::make_shared<vl::foundation::AccessibilitySnapshotter>(client);
    vl::coach::DetectionPipeline pipeline(
        client, nullptr,
        std::make_shared<vl::coach::WindowListClickTargetProbe>(qint32(QCoreApplication::applicationPid()),
                                                                std::make_shared<vl::platform::X11WindowHitTesting>(),
                                                                [] { return std::nullopt; }),
        snapshotter, nullptr);
    // The probe joins the bus a moment after it shows.
    QElapsedTimer joined;
    joined.start();
    while (!client.attributeValue(vl::platform::axAttribute::role, client.applicationElement(qint32(desktop.probePid())))
           && joined.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!desktop.openMenu()) {
        state.SkipWithError(desktop.failure().toStdString().c_str());
        return;
    }
    const auto point = desktop.pointAt(QStringLiteral("New Window"));
    if (!point) {
        state.SkipWithError("the menu has no New Window");
        return;
    }
    vl::shortcuts::PointerSample press{vl::shortcuts::PointerSample::Phase::down, QPointF(*point), {}, 0};
    std::vector<double> elementMs;
    std::vector<double> snapshotMs;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto element = pipeline.clickTarget(press, {});
        const double toElement = double(timer.nsecsElapsed()) / 1e6;
        const auto snapshot = element ? snapshotter->snapshot(*element) : std::nullopt;
        const double toSnapshot = double(timer.nsecsElapsed()) / 1e6;
        if (!snapshot || snapshot->hit.title != QStringLiteral("New Window") || !snapshot->hit.menuShortcutEvidence) {
            state.SkipWithError("the press did not find the menu item with its shortcut");
            break;
        }
        state.SetIterationTime(toElement / 1000.0);
        elementMs.push_back(toElement);
        snapshotMs.push_back(toSnapshot);
    }
    desktop.closeMenu();
    state.counters["element_ms_median"] = median(elementMs);
    state.counters["snapshot_ms_median"] = median(snapshotMs);
}
BENCHMARK(BM_PressOnAQtMenuItemToElement)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
