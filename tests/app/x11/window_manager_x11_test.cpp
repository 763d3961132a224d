// The Window Manager in the real executable, on an X server with a real window manager (openbox,
// started here) and another program's window (xterm): pressing the default shortcut of "Left"
// (Super+Ctrl+Alt+←, through XTest by xdotool) puts the terminal into the left half of the
// display's usable area, within one character cell; a maximised terminal is taken out of that
// state first; dragging the terminal by its title bar to the left edge snaps it there.
#include "app/x11/desktop_tools.h"
#include "platform/user_defaults.h"
#include "platform/windowing/linux/x11_window_system.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace vl::test {
namespace {

constexpr int kWindowManagerTimeoutMs = 20000;
// An xterm cell in its default font is well under this; the frame lands within one cell.
constexpr int kTerminalCell = 20;

bool runXdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class WindowManagerX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb") {
            if (qEnvironmentVariableIsSet("VL_TEST_X11"))
                FAIL() << "X11 tests run on the " << QGuiApplication::platformName().toStdString() << " platform";
            GTEST_SKIP() << "needs an X server (run under xvfb-run with VL_TEST_X11=1)";
        }
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(runXdotool({QStringLiteral("version")})) << "xdotool is missing; scripts/setup installs it";

        // Openbox without key bindings: its default ones take Ctrl+Alt+← and → (desktop switching),
        // which "Next Display" and "Previous Display" use.
        const QString configuration = home.filePath(QStringLiteral("openbox-rc.xml"));
        QFile rc(configuration);
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.write("<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                 "<keyboard/><mouse><context name=\"Titlebar\"><mousebind button=\"Left\" action=\"Drag\">"
                 "<action name=\"Move\"/></mousebind><mousebind button=\"Left\" action=\"Press\">"
                 "<action name=\"Focus\"/><action name=\"Raise\"/></mousebind></context></mouse>"
                 "</openbox_config>\n");
        rc.close();
        const QString started = startOpenbox(windowManager, home.path(), {QStringLiteral("--config-file"), configuration});
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        windows = platform::X11WindowSystem::connect();
        ASSERT_TRUE(windows);

        environment = applicationEnvironment(home.path());

        // Onboarding done (no window of ours takes the keyboard) and the Window Manager on.
        const QString config = home.filePath(QStringLiteral("config/Vellumet"));
        QDir().mkpath(config);
        platform::UserDefaults defaults(config + QStringLiteral("/app.vellumet.json"));
        defaults.set(QStringLiteral("didCompleteOnboarding"), true);
        defaults.set(QStringLiteral("enabledCapabilities"),
                     QStringList{QStringLiteral("quickSearch"), QStringLiteral("windowManagement")});
    }

    void TearDown() override
    {
        for (const QString& monitor : splitMonitors)
            xrandr({QStringLiteral("--delmonitor"), monitor});
        for (QProcess* process : {&application, &terminal, &windowManager})
            stopProcess(*process);
    }

    void startTerminal()
    {
        terminal.setProgram(QStringLiteral("xterm"));
        terminal.setArguments({QStringLiteral("-geometry"), QStringLiteral("80x24+300+200"), QStringLiteral("-title"),
                               QStringLiteral("window manager terminal")});
        terminal.start();
        ASSERT_TRUE(terminal.waitForStarted(kWindowManagerTimeoutMs)) << "xterm is missing; scripts/setup installs it";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                window = windows->focusedWindow(terminal.processId());
                return window && windows->frame(*window);
            },
            kWindowManagerTimeoutMs))
            << "the terminal never became the front window";
    }

    void startApplication()
    {
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::SeparateChannels);
        application.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {});
        ASSERT_TRUE(application.waitForStarted(10000));
        QByteArray output;
        while (!output.contains("vellumet: ready\n")) {
            ASSERT_TRUE(application.waitForReadyRead(60000))
                << "no ready line: " << application.readAllStandardError().toStdString();
            output += application.readAllStandardOutput();
        }
        // The terminal keeps (or gets back) the keyboard.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (windows->frontApplication() == terminal.processId())
                    return true;
                runXdotool({QStringLiteral("windowactivate"), QString::number(*window)});
                return false;
            },
            kWindowManagerTimeoutMs));
    }

    // The terminal's frame is the target's corner and size, less at most one cell.
    bool isNear(const QRect& target) const
    {
        const auto frame = windows->frame(*window);
        return frame && frame->topLeft() == target.topLeft() && frame->width() <= target.width()
            && frame->width() > target.width() - kTerminalCell && frame->height() <= target.height()
            && frame->height() > target.height() - kTerminalCell;
    }

    QRect leftHalf() const
    {
        const QRect usable = windows->screens().front().visibleFrame;
        return {usable.x(), usable.y(), usable.width() / 2, usable.height()};
    }

    QString describe() const
    {
        const auto frame = windows->frame(*window);
        return frame ? QStringLiteral("frame %1,%2 %3x%4").arg(frame->x()).arg(frame->y()).arg(frame->width()).arg(frame->height())
                     : QStringLiteral("no frame");
    }

    static bool xrandr(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xrandr"), arguments);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // Splits the screen into two monitors side by side, removed again after the test.
    void splitScreen()
    {
        const QRect root = QGuiApplication::primaryScreen()->geometry();
        const int half = root.width() / 2;
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringLiteral("vl-half-%1").arg(i);
            ASSERT_TRUE(xrandr({QStringLiteral("--setmonitor"), name,
                                QStringLiteral("%1/480x%2/270+%3+0").arg(half).arg(root.height()).arg(i * half),
                                QStringLiteral("none")}))
                << "xrandr is missing; scripts/setup installs it";
            splitMonitors << name;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return windows->screens().size() == 2; }, kWindowManagerTimeoutMs));
    }

    QStringList splitMonitors;
    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess windowManager;
    QProcess terminal;
    QProcess application;
    std::unique_ptr<platform::X11WindowSystem> windows;
    std::optional<platform::WindowId> window;
};

TEST_F(WindowManagerX11Test, TheLeftShortcutPutsTheTerminalIntoTheLeftHalfEvenWhenItWasMaximised)
{
    startTerminal();
    startApplication();
    ASSERT_FALSE(isNear(leftHalf()));

    ASSERT_TRUE(runXdotool({QStringLiteral("key"), QStringLiteral("super+ctrl+alt+Left")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(leftHalf()); }, kWindowManagerTimeoutMs))
        << describe().toStdString() << " " << application.readAllStandardError().toStdString();

    // Maximised by the window manager: the shortcut takes it out of that state and places it.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_ewmh_connection_t ewmh;
    ASSERT_TRUE(xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr));
    const QRect usable = windows->screens().front().visibleFrame;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            xcb_ewmh_request_change_wm_state(&ewmh, 0, static_cast<xcb_window_t>(*window), XCB_EWMH_WM_STATE_ADD,
                                             ewmh._NET_WM_STATE_MAXIMIZED_VERT, ewmh._NET_WM_STATE_MAXIMIZED_HORZ,
                                             XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
            xcb_flush(c);
            return windows->frame(*window)->width() > usable.width() - kTerminalCell;
        },
        kWindowManagerTimeoutMs))
        << "the terminal was not maximised";
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
    ASSERT_TRUE(runXdotool({QStringLiteral("key"), QStringLiteral("super+ctrl+alt+Left")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(leftHalf()); }, kWindowManagerTimeoutMs)) << describe().toStdString();
}

TEST_F(WindowManagerX11Test, OnTwoMonitorsLeftFillsTheTerminalsMonitorHalfAndNextDisplayMovesItAcross)
{
    splitScreen();
    startTerminal();
    startApplication();
    const auto screens = windows->screens();
    const QRect first = screens[0].visibleFrame;
    const QRect second = screens[1].visibleFrame;
    const QRect& own = first.contains(windows->frame(*window)->center()) ? first : second;
    const QRect& other = &own == &first ? second : first;

    ASSERT_TRUE(runXdotool({QStringLiteral("key"), QStringLiteral("super+ctrl+alt+Left")}));
    const QRect half(own.x(), own.y(), own.width() / 2, own.height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(half); }, kWindowManagerTimeoutMs))
        << describe().toStdString() << " " << application.readAllStandardError().toStdString();

    // Next Display (Ctrl+Alt+→): the same place on the other monitor.
    ASSERT_TRUE(runXdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+Right")}));
    const QRect across(other.x() + (half.x() - own.x()), other.y(), half.width(), half.height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(across); }, kWindowManagerTimeoutMs))
        << describe().toStdString() << " " << application.readAllStandardError().toStdString();
}

TEST_F(WindowManagerX11Test, DraggingTheTerminalToTheLeftEdgeSnapsItIntoTheLeftHalf)
{
    startTerminal();
    startApplication();
    const QRect start = *windows->frame(*window);
    // The title bar: a few pixels below the frame's top edge, in its middle.
    const QPoint grip(start.center().x(), start.y() + 8);
    ASSERT_TRUE(runXdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y())}));
    ASSERT_TRUE(runXdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    // Step by step to the left edge, waiting each time until openbox has moved the window along.
    const int steps = 8;
    const int height = windows->screens().front().frame.height();
    for (int i = 1; i <= steps; ++i) {
        const int x = grip.x() - (grip.x() - 2) * i / steps;
        const int y = grip.y() + (height / 2 - grip.y()) * i / steps;
        ASSERT_TRUE(runXdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return windows->frame(*window)->x() != start.x() || i < steps; }, kWindowManagerTimeoutMs));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows->frame(*window)->topLeft() != start.topLeft(); }, kWindowManagerTimeoutMs))
        << "openbox did not move the window";
    ASSERT_TRUE(runXdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(leftHalf()); }, kWindowManagerTimeoutMs))
        << describe().toStdString() << " " << application.readAllStandardError().toStdString();
}

} // namespace
} // namespace vl::test
