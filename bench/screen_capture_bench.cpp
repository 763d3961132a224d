// Screen and sound capture on an X server (DISPLAY, or an Xvfb of the benchmark's own at
// 1920x1080 when there is none) and a private PulseAudio server:
// - a 1080p grab of the root through MIT-SHM and through plain GetImage;
// - a 1080p frame with two windows left out (the parts beneath them composed again from pixmaps),
//   and a 1080p frame composed entirely from pixmaps (a window over the whole screen left out);
// - a 500x300 window's pixmap on its own (a window plan);
// - stopping the audio stream while its source delivers nothing.
#include "platform/capture/linux/pulse_audio_stream.h"
#include "platform/capture/linux/x11_capture_connection.h"
#include "platform/capture/linux/x11_frame_composer.h"
#include "platform/capture/linux/x11_screen_grabber.h"
#include "platform/capture/linux/x11_video_stream.h"
#include "platform/windowing/linux/x11_window_system.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <sys/resource.h>
#include <cstdlib>

namespace {

using vl::platform::X11FrameComposer;
using vl::platform::X11FramePlan;
using vl::platform::X11ScreenGrabber;

void ensureCaptureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "vl_screen_capture_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

QString ensureCaptureDisplay()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return QStringLiteral("no DISPLAY and no Xvfb (scripts/setup --tests installs it)");
    static QProcess* server = nullptr;
    if (!server) {
        server = new QProcess();
        server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server->waitForStarted(10000) || !server->waitForReadyRead(10000))
            return QStringLiteral("Xvfb did not start");
        qputenv("DISPLAY", ":" + server->readLine().trimmed());
        std::atexit([] {
            server->terminate();
            server->waitForFinished(5000);
        });
    }
    return {};
}

template <class T>
T captureBenchAwait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// Plain windows of one colour on a connection of the benchmark's own, placed exactly.
class CaptureBenchWindows {
public:
    CaptureBenchWindows()
    {
        int screen = 0;
        c = vl::platform::connectForCapture({}, &screen);
    }
    ~CaptureBenchWindows() { xcb_disconnect(c); }

    xcb_window_t add(QRect rect, uint32_t colour)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t values[] = {colour, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<int16_t>(rect.x()),
                          static_cast<int16_t>(rect.y()), static_cast<uint16_t>(rect.width()),
                          static_cast<uint16_t>(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, window);
        settle();
        return window;
    }

    // Paints a window over with a colour of its own (another each time), as an application
    // drawing would: damage.
    void touch(xcb_window_t window)
    {
        if (!gc) {
            gc = xcb_generate_id(c);
            xcb_create_gc(c, gc, window, 0, nullptr);
        }
        const uint32_t colour = (++paints & 1) ? 0x3080c0u : 0xc08030u;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t all{0, 0, 4000, 4000};
        xcb_poly_fill_rectangle(c, window, gc, 1, &all);
        settle();
    }
    xcb_gcontext_t gc = 0;
    uint32_t paints = 0;

    void settle() { free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

    xcb_connection_t* c;
};

void BM_Grab1080p(benchmark::State& state)
{
    ensureCaptureApplication();
    if (const QString why = ensureCaptureDisplay(); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const auto shared = state.range(0) ? X11ScreenGrabber::SharedMemory::useWhenOffered : X11ScreenGrabber::SharedMemory::avoid;
    const auto grabber = X11ScreenGrabber::connect({}, shared);
    if (!grabber || grabber->screenSize() != QSize(1920, 1080)) {
        state.SkipWithError(grabber ? "needs a 1920x1080 screen" : "no grabber");
        return;
    }
    QImage frame;
    for (auto _ : state) {
        if (!grabber->grabInto(QRect(0, 0, 1920, 1080), frame)) {
            state.SkipWithError("the grab failed");
            break;
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetLabel(grabber->usesSharedMemory() ? "MIT-SHM" : "GetImage");
}
BENCHMARK(BM_Grab1080p)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics(
    "median", [](const std::vector<double>& v) {
        std::vector<double> s(v);
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    });

// One composed frame per iteration: a window repainted between them gives the damage that makes it.
void composeFrames(benchmark::State& state, X11FramePlan plan, CaptureBenchWindows& windows, xcb_window_t touched)
{
    const auto composer = X11FrameComposer::connect();
    if (!composer) {
        state.SkipWithError("the composer needs Composite, DAMAGE and XFIXES");
        return;
    }
    composer->setPlan(plan);
    QImage frame;
    composer->compose(frame);
    for (auto _ : state) {
        state.PauseTiming();
        windows.touch(touched);
        state.ResumeTiming();
        // The damage reaches the composer's connection a moment after the repaint.
        int tries = 0;
        while (composer->compose(frame) != X11FrameComposer::Outcome::frame && ++tries < 1000) {
        }
        if (tries == 1000) {
            state.SkipWithError("no frame composed");
            break;
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_ComposeDisplay1080pTwoWindowsLeftOut(benchmark::State& state)
{
    ensureCaptureApplication();
    if (const QString why = ensureCaptureDisplay(); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    CaptureBenchWindows windows;
    const xcb_window_t below = windows.add(QRect(100, 100, 1200, 800), 0x00c800);
    const xcb_window_t first = windows.add(QRect(200, 200, 500, 300), 0xdc0000);
    const xcb_window_t second = windows.add(QRect(900, 500, 600, 400), 0x0000dc);
    X11FramePlan plan;
    plan.source = QRect(0, 0, 1920, 1080);
    plan.output = plan.source.size();
    plan.leftOut = {first, second};
    plan.showsCursor = true;
    composeFrames(state, plan, windows, below);
}
BENCHMARK(BM_ComposeDisplay1080pTwoWindowsLeftOut)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeDisplay1080pFromPixmaps(benchmark::State& state)
{
    ensureCaptureApplication();
    if (const QString why = ensureCaptureDisplay(); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    CaptureBenchWindows windows;
    const xcb_window_t below = windows.add(QRect(100, 100, 1200, 800), 0x00c800);
    windows.add(QRect(300, 300, 800, 600), 0x0000dc);
    const xcb_window_t cover = windows.add(QRect(0, 0, 1920, 1080), 0x202020);
    X11FramePlan plan;
    plan.source = QRect(0, 0, 1920, 1080);
    plan.output = plan.source.size();
    plan.leftOut = {cover};
    plan.showsCursor = true;
    composeFrames(state, plan, windows, below);
}
BENCHMARK(BM_ComposeDisplay1080pFromPixmaps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WindowPixmap500x300(benchmark::State& state)
{
    ensureCaptureApplication();
    if (const QString why = ensureCaptureDisplay(); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    CaptureBenchWindows windows;
    const xcb_window_t window = windows.add(QRect(400, 300, 500, 300), 0x00c800);
    windows.add(QRect(500, 350, 200, 100), 0xdc0000);
    X11FramePlan plan;
    plan.kind = X11FramePlan::Kind::windows;
    plan.windows = {window};
    plan.followed = window;
    plan.source = QRect(400, 300, 500, 300);
    plan.output = plan.source.size();
    plan.showsCursor = false;
    composeFrames(state, plan, windows, window);
}
BENCHMARK(BM_WindowPixmap500x300)->Unit(benchmark::kMillisecond)->UseRealTime();

// A display stream at its rate for two seconds through the capture system's stream: the CPU it
// takes of one core (process CPU time over wall time) and the frames it delivers a second, on a
// still screen (arg 0) and on a screen repainted all the time (arg 1) from another thread.
void BM_DisplayStream1080p(benchmark::State& state)
{
    ensureCaptureApplication();
    if (const QString why = ensureCaptureDisplay(); !why.isEmpty()) {
        state.SkipWithError(why.toStdString().c_str());
        return;
    }
    const bool moving = state.range(0) != 0;
    const int fps = static_cast<int>(state.range(1));
    CaptureBenchWindows windows;
    const xcb_window_t window = windows.add(QRect(100, 100, 1600, 900), 0x00c800);
    double cpu = 0;
    double delivered = 0;
    for (auto _ : state) {
        auto composer = X11FrameComposer::connect();
        if (!composer) {
            state.SkipWithError("the composer needs Composite, DAMAGE and XFIXES");
            return;
        }
        vl::platform::X11VideoStream::Setup setup;
        setup.configuration.pixelWidth = 1920;
        setup.configuration.pixelHeight = 1080;
        setup.configuration.sourceRect = QRectF(0, 0, 1920, 1080);
        setup.configuration.framesPerSecond = fps;
        setup.plan.source = QRect(0, 0, 1920, 1080);
        setup.plan.output = QSize(1920, 1080);
        // The stream's display is the screen's monitor, which it checks for every second.
        const auto monitors = vl::platform::X11WindowSystem::connect()->rootMonitors();
        setup.displayID = monitors.front().name;
        auto content = std::make_shared<vl::platform::X11ContentSource>();
        content->displayRoots.insert(setup.displayID, QRect(0, 0, 1920, 1080));
        setup.content = content;
        std::atomic<bool> ended{false};
        std::atomic<int> frames{0};
        vl::platform::RecordingSampleHandler handler;
        handler.video = [&frames](const vl::platform::CapturedVideoFrame&) { ++frames; };
        handler.stopped = [&ended](vl::platform::RecordingFailure) { ended = true; };
        vl::platform::X11VideoStream stream(setup, std::move(composer), handler);
        std::atomic<bool> painting{moving};
        std::thread painter([&] {
            CaptureBenchWindows own;
            // Repainted about 200 times a second: every frame sees a change.
            while (painting) {
                own.touch(window);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        captureBenchAwait(stream.start());
        QThread::msleep(2000);
        captureBenchAwait(stream.stop());
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        painting = false;
        painter.join();
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        const double used = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
        if (ended)
            state.SkipWithError("the stream ended by itself");
        cpu = 100.0 * used / wall;
        delivered = frames / wall;
    }
    // With the painter on, its own requests (a round trip every 5 ms) count in the CPU figure too.
    state.counters["cpu_percent_of_one_core"] = cpu;
    state.counters["frames_per_second"] = delivered;
}
BENCHMARK(BM_DisplayStream1080p)->Args({0, 30})->Args({1, 30})->Args({1, 60})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A private sound server whose default source is a pipe nobody writes into.
class CaptureBenchSoundServer {
public:
    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
            return false;
        const QString runtime = folder.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString socket = folder.filePath(QStringLiteral("pulse.sock"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("HOME"), folder.path());
        server.setProcessEnvironment(environment);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--use-pid-file=no"), QStringLiteral("-L"),
                      QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                      QStringLiteral("-L"),
                      QStringLiteral("module-pipe-source source_name=silent file=%1 format=s16le rate=16000 channels=1")
                          .arg(folder.filePath(QStringLiteral("silent.fifo")))});
        if (!server.waitForStarted(10000))
            return false;
        qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + socket));
        for (int i = 0; i < 200 && !QFile::exists(socket); ++i)
            QThread::msleep(50);
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("silent")});
        return pactl.waitForFinished(20000) && pactl.exitCode() == 0;
    }
    ~CaptureBenchSoundServer()
    {
        server.kill();
        server.waitForFinished(5000);
    }

    QTemporaryDir folder;
    QProcess server;
};

void BM_StopAudioStreamWithASilentSource(benchmark::State& state)
{
    ensureCaptureApplication();
    CaptureBenchSoundServer sound;
    if (!sound.start()) {
        state.SkipWithError("no private PulseAudio server (scripts/setup --tests installs pulseaudio)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        vl::platform::PulseAudioStream stream({true, false}, QStringLiteral("Vellumet bench"), {});
        captureBenchAwait(stream.start());
        state.ResumeTiming();
        captureBenchAwait(stream.stop());
    }
}
BENCHMARK(BM_StopAudioStreamWithASilentSource)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
