// Super+Shift+5 to a painted picker, on an X server (DISPLAY, or an Xvfb of the benchmark's own at
// 1920x1080 when there is none) with 20 application windows listed as a window manager lists
// them: the hot key is posted through XTest, the program's desktop-wide hot key takes it, the
// recording control opens the picker over the X11 capture system's windows and the screen's still,
// and the time ends when the picker's panel has painted. Escape-like cancelling closes it between
// runs.
#include "platform/capture/linux/x11_capture_connection.h"
#include "platform/capture/linux/x11_recording_capture_system.h"
#include "platform/capture/linux/x11_screen_grabber.h"
#include "platform/input/global_hot_keys.h"
#include "platform/input/input_backend.h"
#include "platform/input/linux/input_backend_factory.h"
#include "platform/user_defaults.h"
#include "platform/xcb/linux/xcb_extension_libraries.h"
#include "recording/control/recording_control.h"
#include "recording/control/recording_screen_layout.h"
#include "recording/control/views/recording_overlay_windows.h"
#include "support/clock.h"
#include "support/qt_scheduler.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include <unistd.h>

namespace {

using namespace vl;

// The Xvfb of the benchmark's own; none on a given DISPLAY.
QProcess* pickerServer = nullptr;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The X server's user and system time from /proc (clock ticks); 0 without a server of our own.
double pickerServerCpuSeconds()
{
    if (!pickerServer)
        return 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pickerServer->processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command's closing parenthesis: state is the 3rd field, utime the 14th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

QString ensurePickerDisplay()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return QStringLiteral("no DISPLAY and no Xvfb (scripts/setup --tests installs it)");
    QProcess*& server = pickerServer;
    if (!server) {
        server = new QProcess();
        server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server->waitForStarted(10000) || !server->waitForReadyRead(10000))
            return QStringLiteral("Xvfb did not start");
        qputenv("DISPLAY", ":" + server->readLine().trimmed());
        std::atexit([] {
            pickerServer->terminate();
            pickerServer->waitForFinished(5000);
        });
    }
    return {};
}

// The benchmark's Qt application on the X server (never destroyed; see bench_application.h).
QApplication& pickerApplication()
{
    static int argc = 1;
    static char name[] = "vl_recording_picker_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "xcb");
        return new QApplication(argc, argv);
    }();
    return *app;
}

xcb_atom_t pickerBenchAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Twenty titled windows of another process, in the root's stacking list as a window manager keeps
// it, on a connection of the benchmark's own.
class PickerBenchWindows {
public:
    PickerBenchWindows()
    {
        int screenNumber = 0;
        c = platform::connectForCapture({}, &screenNumber);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_atom_t pid = pickerBenchAtom(c, "_NET_WM_PID");
        const xcb_atom_t name = pickerBenchAtom(c, "_NET_WM_NAME");
        const xcb_atom_t utf8 = pickerBenchAtom(c, "UTF8_STRING");
        const xcb_atom_t stacking = pickerBenchAtom(c, "_NET_CLIENT_LIST_STACKING");
        const xcb_atom_t list = pickerBenchAtom(c, "_NET_CLIENT_LIST");
        // Another process than the benchmark: the picker offers no window of its own program.
        const uint32_t other = 1;
        for (int i = 0; i < 20; ++i) {
            const xcb_window_t window = xcb_generate_id(c);
            const uint32_t values[] = {0x204060u + uint32_t(i) * 0x0a0806u};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, int16_t(40 + (i % 5) * 370),
                              int16_t(40 + (i / 5) * 250), 340, 220, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              screen->root_visual, XCB_CW_BACK_PIXEL, values);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pid, XCB_ATOM_CARDINAL, 32, 1, &other);
            const QByteArray title = QByteArrayLiteral("Window ") + QByteArray::number(i + 1);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, name, utf8, 8, uint32_t(title.size()), title.constData());
            xcb_map_window(c, window);
            windows.push_back(window);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, stacking, XCB_ATOM_WINDOW, 32,
                            uint32_t(windows.size()), windows.data());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, list, XCB_ATOM_WINDOW, 32, uint32_t(windows.size()),
                            windows.data());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    ~PickerBenchWindows() { xcb_disconnect(c); }

    // The keycode of a keysym in the server's keyboard mapping; 0 when none types it.
    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        const xcb_setup_t* setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
        if (!reply)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        xcb_keycode_t found = 0;
        for (int i = 0; i < count && !found; ++i)
            for (int j = 0; j < reply->keysyms_per_keycode; ++j)
                if (syms[i * reply->keysyms_per_keycode + j] == keysym)
                    found = xcb_keycode_t(setup->min_keycode + i);
        std::free(reply);
        return found;
    }

    // Super+Shift+5 pressed and released through XTest, as a keyboard types it.
    bool pressSuperShift5() const
    {
        const auto* test = platform::xcb::testLibrary();
        const xcb_keycode_t keys[] = {keycode(0xffeb), keycode(0xffe1), keycode(0x35)};
        if (!test || !keys[0] || !keys[1] || !keys[2])
            return false;
        for (const xcb_keycode_t key : keys)
            test->fakeInputChecked(c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (int i = 2; i >= 0; --i)
            test->fakeInputChecked(c, XCB_KEY_RELEASE, keys[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(c);
        return true;
    }

    xcb_connection_t* c = nullptr;
    std::vector<xcb_window_t> windows;
};

// Notes the first paint of a picker panel.
class PickerPaintWatch final : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window()->objectName() == QStringLiteral("screencastPicker"))
                painted = true;
        return false;
    }
};

// The program's side: the desktop-wide hot key, the X11 grabber and capture system, and the
// recording control over them, as ScreenGrabs makes them when the user first records.
struct PickerBenchRig {
    PickerBenchRig()
        : defaults(dir.filePath(QStringLiteral("defaults.json")))
    {
        static const support::SystemClock clock;
        backend = platform::makeInputBackend(platform::InputBackendKind::x11, QString(), clock, nullptr);
        hotKeys = backend ? backend->createHotKeys() : nullptr;
        grabber = platform::X11ScreenGrabber::connect();
        platform::X11RecordingCaptureSystem::Settings settings;
        settings.ownProcessID = qint32(QCoreApplication::applicationPid());
        capture.reset(platform::X11RecordingCaptureSystem::connect(settings).release());
        if (!hotKeys || !grabber || !capture)
            return;
        recording::RecordingControlEnvironment env;
        env.capture = capture;
        env.scheduler = &scheduler;
        env.defaults = &defaults;
        env.preferences = [this] {
            recording::RecordingPreferences p;
            p.capturesFolder = dir.filePath(QStringLiteral("captures"));
            return p;
        };
        env.microphoneAvailable = [] { return true; };
        env.grabStill = [grabber = grabber](const recording::RecordingScreen& screen, QImage& still) {
            if (!grabber->grabInto(recording::RecordingScreenLayout::current().toTopLeft(screen.frame).toAlignedRect(), still))
                still = QImage();
        };
        control = std::make_unique<recording::RecordingControl>(std::move(env));
    }

    QTemporaryDir dir;
    platform::UserDefaults defaults;
    support::QtScheduler scheduler;
    std::unique_ptr<platform::InputBackend> backend;
    std::unique_ptr<platform::GlobalHotKeys> hotKeys;
    std::shared_ptr<platform::X11ScreenGrabber> grabber;
    std::shared_ptr<platform::RecordingCaptureSystem> capture;
    std::unique_ptr<recording::RecordingControl> control;
};

// Presses Super+Shift+5 once a run (the benchmark runs once a repetition) and times it to the
// picker's first paint.
void pressToPaintedPicker(benchmark::State& state, PickerBenchRig& rig)
{
    QApplication& app = pickerApplication();
    static PickerBenchWindows windows;
    if (!rig.control) {
        state.SkipWithError("the X server's input, grabber or capture did not answer");
        return;
    }
    recording::RecordingControl& control = *rig.control;
    constexpr quint32 recordScreen = 1;
    // Super+Shift+5: the 5 key, command and shift in the binding mask.
    if (!rig.hotKeys->registerHotKey(recordScreen, 23, 0x100 | 0x200)) {
        state.SkipWithError("Super+Shift+5 could not be registered");
        return;
    }
    rig.hotKeys->setPressedHandler([&control](quint32 identifier) {
        if (identifier == recordScreen)
            control.controller().recordScreen();
    });
    PickerPaintWatch watch;
    app.installEventFilter(&watch);

    // Waits sleep in the event loop rather than poll it, so that the process's CPU time between the
    // press and the paint is the picker's own work (a figure that holds on a loaded machine).
    QTimer wake;
    wake.start(1000);
    const auto waitFor = [&app](const std::function<bool()>& done) {
        QElapsedTimer limit;
        limit.start();
        while (!done() && limit.elapsed() < 10000)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    };
    double cpuSeconds = 0;
    double serverSeconds = 0;
    int presses = 0;
    for (auto _ : state) {
        watch.painted = false;
        const double cpuBefore = processCpuSeconds();
        const double serverBefore = pickerServerCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        if (!windows.pressSuperShift5()) {
            state.SkipWithError("XTest could not type Super+Shift+5");
            break;
        }
        if (!waitFor([&] { return watch.painted; })) {
            state.SkipWithError("the picker never painted");
            break;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        cpuSeconds += processCpuSeconds() - cpuBefore;
        serverSeconds += pickerServerCpuSeconds() - serverBefore;
        ++presses;
        control.controller().cancel();
        if (!waitFor([&] {
                return control.controller().phase() == recording::RecordingPhase::idle()
                       && control.overlays().pickerPanels().empty();
            })) {
            state.SkipWithError("the picker never closed");
            break;
        }
        // Let the key's release and the panels' unmapping pass before the next press.
        QEventLoop settle;
        QTimer::singleShot(100, &settle, &QEventLoop::quit);
        settle.exec();
    }
    if (presses > 0) {
        // The benchmark process's CPU time (every thread) and the X server's from the press to the
        // painted picker, in milliseconds a press.
        state.counters["cpu_ms"] = benchmark::Counter(cpuSeconds * 1000 / presses);
        if (pickerServer)
            state.counters["server_cpu_ms"] = benchmark::Counter(serverSeconds * 1000 / presses);
    }
    app.removeEventFilter(&watch);
    rig.hotKeys->unregisterHotKey(recordScreen);
}

// The press of a user who has recorded before in this session: the control is there, and so are
// the last picker's panels (kept a while) and the X connections.
void BM_HotKeyToPaintedPicker(benchmark::State& state)
{
    if (const QString problem = ensurePickerDisplay(); !problem.isEmpty()) {
        state.SkipWithError(problem.toStdString().c_str());
        return;
    }
    pickerApplication();
    static PickerBenchRig rig;
    pressToPaintedPicker(state, rig);
}
// One press a run, 30 runs: the median is the median of 30 presses.
BENCHMARK(BM_HotKeyToPaintedPicker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)
    ->ReportAggregatesOnly(true);

// The first press after the control was made: new panels, new buffers, fresh X connections.
void BM_FirstHotKeyToPaintedPicker(benchmark::State& state)
{
    if (const QString problem = ensurePickerDisplay(); !problem.isEmpty()) {
        state.SkipWithError(problem.toStdString().c_str());
        return;
    }
    pickerApplication();
    PickerBenchRig rig;
    pressToPaintedPicker(state, rig);
}
BENCHMARK(BM_FirstHotKeyToPaintedPicker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(30)
    ->ReportAggregatesOnly(true);

} // namespace
