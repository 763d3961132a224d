// Recording control while a take runs and while the picker is open: the control bar's repaint and
// its share of a core (wave 30 times a second, dot 15 times, timer text 4 times), the hover labels'
// poll, a pen point on a 20,000-point mark with its repaint, a fade step over 100 marks, and one
// step of an area drag with both 1080p screens of a two-monitor picker repainted. Offscreen.
#include "bench_application.h"

#include "recording/control/control_bar_model.h"
#include "recording/control/recording_picker_model.h"
#include "recording/control/views/control_bar_view.h"
#include "recording/control/views/recording_hover_labels.h"
#include "recording/control/views/recording_overlay_windows.h"
#include "recording/control/views/recording_overlays.h"
#include "recording/control/views/recording_picker_view.h"
#include "support/manual_scheduler.h"

#include <QPainter>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

using namespace vl;
using namespace vl::recording;

class BenchTake final : public ControlBarRecording {
public:
    RecordingPhase phase() const override { return RecordingPhase::recording(); }
    double elapsed() const override { return 754; }
    RecordingAudioSourceState microphone() const override { return RecordingAudioSourceState::on; }
    RecordingAudioSourceState systemAudio() const override { return RecordingAudioSourceState::on; }
    float microphoneLevel() const override { return 0.6f; }
    void pause() override {}
    void resume() override {}
    void switchAudioSource(RecordingAudioSource, bool) override {}
    QCoro::Task<void> stop() override { co_return; }
    QCoro::Task<void> discard() override { co_return; }
    QCoro::Task<void> restart() override { co_return; }
};

void BM_ControlBarRepaint(benchmark::State& state)
{
    bench::benchApplication();
    support::ManualScheduler scheduler;
    ControlBarModel model(std::make_shared<BenchTake>(), scheduler);
    model.setOnToggleDrawing([] {});
    ControlBarView bar(model);
    double t = 0;
    bar.setClock([&t] { return t; });
    bar.adjustSize();
    QImage target(bar.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        t += 1.0 / 30;
        bar.render(&target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ControlBarRepaint)->Unit(benchmark::kMicrosecond);

// This thread's processor time: the share of a core is read from it, not from the wall clock,
// which other processes on a busy machine stretch.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// One second of a running take's bar: 30 wave frames, 15 dot frames, 4 refreshes of the timer.
// The share of one core is this time over one second.
void BM_ControlBarSecondWhileRecording(benchmark::State& state)
{
    bench::benchApplication();
    support::ManualScheduler scheduler;
    ControlBarModel model(std::make_shared<BenchTake>(), scheduler);
    model.setOnToggleDrawing([] {});
    ControlBarView bar(model);
    double t = 0;
    bar.setClock([&t] { return t; });
    bar.adjustSize();
    QImage target(bar.size(), QImage::Format_ARGB32_Premultiplied);
    double seconds = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (int frame = 0; frame < 30; ++frame) {
            t += 1.0 / 30;
            if (frame % 8 == 0)
                bar.refresh();
            // The dot's frames fall on every second wave frame: one repaint covers both.
            bar.render(&target);
        }
        seconds += threadSeconds() - start;
    }
    state.counters["core_percent"] = 100.0 * seconds / double(state.iterations());
}
BENCHMARK(BM_ControlBarSecondWhileRecording)->Unit(benchmark::kMillisecond);

class BenchHoverPresenter final : public RecordingHoverLabelPresenting {
public:
    void show(const QString&, const QRectF&, const QRectF&) override {}
    void hide() override {}
};

// One hover poll over the bar's fourteen labelled controls; ten a second while the bar shows.
void BM_HoverPoll(benchmark::State& state)
{
    bench::benchApplication();
    support::ManualScheduler scheduler;
    ControlBarModel model(std::make_shared<BenchTake>(), scheduler);
    model.setOnToggleDrawing([] {});
    ControlBarView bar(model);
    bar.adjustSize();
    bar.show();
    RecordingHoverLabels labels(std::make_unique<BenchHoverPresenter>(), scheduler, [] { return QPointF(5, 5); });
    bar.setHoverLabels(&labels);
    for (auto _ : state)
        labels.poll();
    bar.hide();
}
BENCHMARK(BM_HoverPoll)->Unit(benchmark::kMicrosecond);

QRect benchToScreen(const QRectF& yUp)
{
    return QRectF(yUp.x(), 1080 - yUp.y() - yUp.height(), yUp.width(), yUp.height()).toAlignedRect();
}

std::unique_ptr<RecordingOverlays> benchOverlays(double& now)
{
    RecordingOverlays::Options options;
    options.layer = {&benchToScreen, nullptr, true};
    options.connectedDisplays = [] {
        return QList<RecordingOverlayDisplay>{{1, {0, 0, 1920, 1080}, {0, 0, 1920, 1080}}};
    };
    options.clock = [&now] { return now; };
    options.tickIntervalMs = std::nullopt;
    auto overlays = std::make_unique<RecordingOverlays>(std::move(options));
    overlays->show({1});
    overlays->startDrawing();
    return overlays;
}

// A pen point added to a mark of 20,000 points, and the canvas repainting what it touched.
void BM_PenPointOnALongMark(benchmark::State& state)
{
    bench::benchApplication();
    double now = 10;
    auto overlays = benchOverlays(now);
    overlays->beginMark(1, {100, 100});
    // A scribble back and forth across the screen.
    for (int i = 1; i < RecordingDrawing::maximumPoints - 2000; ++i)
        overlays->extendMark(1, QPointF(100 + (i * 7) % 1700, 100 + (i / 50) % 800));
    overlays->layer().displayIfNeeded();
    int i = 0;
    for (auto _ : state) {
        ++i;
        overlays->extendMark(1, QPointF(300 + (i % 2) * 3 + i % 400, 500 + (i % 3)));
        overlays->layer().displayIfNeeded();
        if (overlays->drawing().current && overlays->drawing().current->isWorthKeeping()
            && std::get<RecordingMark::Pen>(overlays->drawing().current->kind).points.size() >= RecordingDrawing::maximumPoints - 1) {
            state.PauseTiming();
            overlays->finishMark(1, {300, 500});
            overlays->beginMark(1, {100, 100});
            for (int j = 1; j < RecordingDrawing::maximumPoints - 2000; ++j)
                overlays->extendMark(1, QPointF(100 + (j * 7) % 1700, 100 + (j / 50) % 800));
            overlays->layer().displayIfNeeded();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_PenPointOnALongMark)->Unit(benchmark::kMicrosecond);

// A fade step while 100 marks fade out together.
void BM_FadeTickOverAHundredMarks(benchmark::State& state)
{
    bench::benchApplication();
    double now = 10;
    auto overlays = benchOverlays(now);
    for (int m = 0; m < 100; ++m) {
        const QPointF start(50 + (m % 10) * 180, 50 + (m / 10) * 100);
        overlays->beginMark(1, start);
        for (int p = 1; p <= 20; ++p)
            overlays->extendMark(1, start + QPointF(p * 7, (p % 5) * 6));
        overlays->finishMark(1, start + QPointF(150, 20));
    }
    overlays->layer().displayIfNeeded();
    // In the fading half-second, never past it.
    int step = 0;
    for (auto _ : state) {
        now = 10 + 3.0 + 0.45 * double(step++ % 1000) / 1000.0;
        overlays->tick();
        overlays->layer().displayIfNeeded();
    }
}
BENCHMARK(BM_FadeTickOverAHundredMarks)->Unit(benchmark::kMicrosecond);

// One step of an area drag with both 1080p screens of the picker repainted.
void BM_AreaDragStepTwoScreens(benchmark::State& state)
{
    bench::benchApplication();
    RecordingScreenLayout layout{{RecordingScreen{1, {0, 0, 1920, 1080}, 1, QStringLiteral("DP-1"), QStringLiteral("U1")},
                                  RecordingScreen{2, {1920, 0, 1920, 1080}, 1, QStringLiteral("DP-2"), QStringLiteral("U2")}}};
    RecordingPickerModel model{layout, RecordingPreferences{}, true, RecordingPickerTarget::area, std::nullopt,
                               RecordingOwnWindows{}, std::nullopt, 1};
    QList<platform::RecordingContent::Window> windows;
    for (quint32 id = 10; id < 30; ++id)
        windows.append({id, QRectF(40.0 * (id - 10), 30.0 * (id - 10), 600, 400), 0, 5, false, true});
    model.setWindows(windows);
    RecordingOverlayWindows panels{RecordingOverlayWindows::Options{
        [](const RecordingScreen& screen, QImage& still) {
            still = QImage(screen.frame.size().toSize(), QImage::Format_RGB32);
            still.fill(QColor(70, 110, 160));
        },
        {}, {}, false}};
    panels.showPicker(&model, [] {}, [] {});
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    model.press(layout.screens[0], 1, {300, 300});
    std::vector<double> steps;
    int i = 0;
    for (auto _ : state) {
        ++i;
        model.drag(QPointF(700 + (i % 600), 500 + (i % 300)));
        for (const auto& panel : panels.pickerPanels())
            panel->render(&target);
    }
    model.release();
}
BENCHMARK(BM_AreaDragStepTwoScreens)->Unit(benchmark::kMillisecond);

} // namespace
