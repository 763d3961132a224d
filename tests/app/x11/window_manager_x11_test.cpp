// The Window Manager in the real executable, on an X server with a real window manager (openbox,
// started here) and another program's window (xterm), once on ctest's own screen and once on a
// 1440×900 screen of an X server the test starts for itself: pressing the default shortcut of
// "Left" (Super+Ctrl+Alt+←, through XTest by xdotool) puts the terminal into the left half of the
// display's usable area; a maximised terminal is taken out of that state first; on two RandR
// monitors "Next Display" moves it to the other one; dragging the terminal by its title bar to the
// left edge shows the snap preview while the button is held and snaps it there on release. Every
// placement is read back with xwininfo and xprop, as another X client sees it, and must land
// within one of the terminal's size increments.
#include "app/x11/desktop_test.h"
#include "common/test_support.h"
#include "platform/windowing/linux/x11_window_system.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>

namespace vl::test {
namespace {

constexpr int kWindowManagerTimeoutMs = 20000;

// The screen a case runs on: ctest's own (no size), or one of the given size on an X server the
// test starts.
struct WindowManagerScreen {
    const char* name;
    int width = 0;
    int height = 0;
};

// A window as another X client reads it: its outer frame (client area grown by the window
// manager's frame extents) in root coordinates, and its resize increments.
struct ReadBackWindow {
    QRect frame;
    QSize increment;
};

class WindowManagerX11Test : public DesktopTest, public ::testing::WithParamInterface<WindowManagerScreen> {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        ASSERT_TRUE(home.isValid());
        tools = QProcessEnvironment::systemEnvironment();
        if (GetParam().width > 0) {
            ASSERT_NO_FATAL_FAILURE(startOwnServer());
        }
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("version")}, tools)) << "xdotool is missing; scripts/setup installs it";

        // Openbox without key bindings, so that only the program answers the keys the test
        // presses.
        const QString configuration = home.filePath(QStringLiteral("openbox-rc.xml"));
        QFile rc(configuration);
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
        rc.write("<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                 "<keyboard/><mouse><context name=\"Titlebar\"><mousebind button=\"Left\" action=\"Drag\">"
                 "<action name=\"Move\"/></mousebind><mousebind button=\"Left\" action=\"Press\">"
                 "<action name=\"Focus\"/><action name=\"Raise\"/></mousebind></context></mouse>"
                 "</openbox_config>\n");
        rc.close();
        windowManager.setProcessEnvironment(tools);
        const QString started = startOpenbox(windowManager, home.path(), {QStringLiteral("--config-file"), configuration});
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();
        windows = platform::X11WindowSystem::connect(display);
        ASSERT_TRUE(windows);

        environment = applicationEnvironment(home.path());
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
            environment.remove(QStringLiteral("XAUTHORITY"));
        }

        // The Window Manager on.
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("windowManagement")});
    }

    void TearDown() override
    {
        for (const QString& monitor : splitMonitors)
            tool(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), monitor});
        for (QProcess* process : {&application, &terminal})
            stopProcess(*process);
        DesktopTest::TearDown();
        stopProcess(server);
    }

    // An X server of the case's size; Xvfb picks a free display number and reports it.
    void startOwnServer()
    {
        server.setProgram(QStringLiteral("Xvfb"));
        server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                             QStringLiteral("%1x%2x24").arg(GetParam().width).arg(GetParam().height),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start();
        ASSERT_TRUE(server.waitForStarted(kWindowManagerTimeoutMs)) << "Xvfb is missing; scripts/setup installs it";
        QByteArray number;
        while (!number.contains('\n')) {
            ASSERT_TRUE(server.waitForReadyRead(kWindowManagerTimeoutMs)) << "Xvfb reported no display";
            number += server.readAllStandardOutput();
        }
        display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        tools.insert(QStringLiteral("DISPLAY"), display);
        tools.remove(QStringLiteral("XAUTHORITY"));
    }

    // Runs an X client on the case's display; its output, or none when it failed.
    std::optional<QString> tool(const QString& program, const QStringList& arguments) const
    {
        QProcess process;
        process.setProcessEnvironment(tools);
        process.start(program, arguments);
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    bool xdotool(const QStringList& arguments) const { return xdotoolOutput(arguments, tools).has_value(); }

    // The terminal as xwininfo and xprop read it.
    std::optional<ReadBackWindow> readBack() const
    {
        const QString id = QString::number(*window);
        const auto geometry = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        const auto hints = tool(QStringLiteral("xwininfo"), {QStringLiteral("-size"), QStringLiteral("-id"), id});
        const auto extents = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
        if (!geometry || !hints || !extents)
            return std::nullopt;
        const auto number = [](const QString& text, const QString& pattern) {
            const auto match = QRegularExpression(pattern).match(text);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        const int x = number(*geometry, QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)"));
        const int y = number(*geometry, QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)"));
        const int width = number(*geometry, QStringLiteral("\\n\\s*Width:\\s+(\\d+)"));
        const int height = number(*geometry, QStringLiteral("\\n\\s*Height:\\s+(\\d+)"));
        const int across = number(*hints, QStringLiteral("x resize increment:\\s+(\\d+)"));
        const int down = number(*hints, QStringLiteral("y resize increment:\\s+(\\d+)"));
        // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
        const auto sides = QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)")).match(*extents);
        if (width < 0 || height < 0 || across <= 0 || down <= 0 || !sides.hasMatch())
            return std::nullopt;
        const int left = sides.captured(1).toInt(), right = sides.captured(2).toInt();
        const int top = sides.captured(3).toInt(), bottom = sides.captured(4).toInt();
        return ReadBackWindow{QRect(x - left, y - top, width + left + right, height + top + bottom), QSize(across, down)};
    }

    // The terminal's frame has the target's corner and its size, less less than one increment.
    bool isNear(const QRect& target) const
    {
        const auto shown = readBack();
        if (!shown)
            return false;
        const QRect& frame = shown->frame;
        return frame.topLeft() == target.topLeft() && frame.width() <= target.width()
            && frame.width() > target.width() - shown->increment.width() && frame.height() <= target.height()
            && frame.height() > target.height() - shown->increment.height();
    }

    // The usable areas of the monitors, in root coordinates, the primary first.
    std::vector<QRect> usableAreas() const
    {
        std::vector<QRect> areas;
        for (const auto& screen : windows->rootScreens())
            areas.push_back(screen.visibleFrame);
        return areas;
    }

    static QRect leftHalfOf(const QRect& usable) { return {usable.x(), usable.y(), usable.width() / 2, usable.height()}; }

    std::string describe() const
    {
        const auto shown = readBack();
        std::string text = shown ? QStringLiteral("xwininfo frame %1,%2 %3x%4, increments %5x%6")
                                       .arg(shown->frame.x())
                                       .arg(shown->frame.y())
                                       .arg(shown->frame.width())
                                       .arg(shown->frame.height())
                                       .arg(shown->increment.width())
                                       .arg(shown->increment.height())
                                       .toStdString()
                                 : std::string("no frame");
        for (const QRect& area : usableAreas())
            text += QStringLiteral("; usable %1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()).toStdString();
        return text;
    }

    void startTerminal()
    {
        terminal.setProcessEnvironment(tools);
        terminal.setProgram(QStringLiteral("xterm"));
        terminal.setArguments({QStringLiteral("-geometry"), QStringLiteral("80x24+300+200"), QStringLiteral("-title"),
                               QStringLiteral("window manager terminal")});
        terminal.start();
        ASSERT_TRUE(terminal.waitForStarted(kWindowManagerTimeoutMs)) << "xterm is missing; scripts/setup installs it";
        // Openbox focuses a new window as it maps; on a loaded machine it may leave one that came
        // up slowly behind. The test then asks for it to be activated, as a task bar would.
        QElapsedTimer waited;
        waited.start();
        qint64 lastAsked = 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                window = windows->focusedWindow(terminal.processId());
                if (window && windows->frame(*window) && readBack())
                    return true;
                if (waited.elapsed() - lastAsked >= 3000) {
                    lastAsked = waited.elapsed();
                    const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--pid"),
                                                      QString::number(terminal.processId())},
                                                     tools);
                    for (const QString& id : found.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                        xdotoolOutput({QStringLiteral("windowactivate"), id}, tools);
                }
                return false;
            },
            kWindowManagerTimeoutMs))
            << "the terminal never became the front window";
    }

    // Starts the program; the terminal keeps (or gets back) the keyboard.
    void startApplicationBehindTheTerminal()
    {
        ASSERT_NO_FATAL_FAILURE(startApplication());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (windows->frontApplication() == terminal.processId())
                    return true;
                xdotool({QStringLiteral("windowactivate"), QString::number(*window)});
                return false;
            },
            kWindowManagerTimeoutMs));
    }

    // Splits the screen into two monitors side by side, removed again after the test.
    void splitScreen()
    {
        const QRect root = windows->rootScreens().front().frame;
        const int half = root.width() / 2;
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringLiteral("vl-half-%1").arg(i);
            ASSERT_TRUE(tool(QStringLiteral("xrandr"),
                             {QStringLiteral("--setmonitor"), name,
                              QStringLiteral("%1/480x%2/270+%3+0").arg(half).arg(root.height()).arg(root.x() + i * half),
                              QStringLiteral("none")}))
                << "xrandr is missing; scripts/setup installs it";
            splitMonitors << name;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return windows->screens().size() == 2; }, kWindowManagerTimeoutMs));
    }

    // The visible windows named `name` on the case's display, as xwininfo reads them.
    std::optional<QRect> visibleWindow(const QString& name) const
    {
        const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--name"), QStringLiteral("^%1$").arg(name)},
                                         tools);
        if (!found || found->trimmed().isEmpty())
            return std::nullopt;
        const auto geometry = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), found->trimmed().section(QLatin1Char('\n'), 0, 0)});
        if (!geometry)
            return std::nullopt;
        const auto number = [&](const QString& pattern) {
            const auto match = QRegularExpression(pattern).match(*geometry);
            return match.hasMatch() ? match.captured(1).toInt() : 0;
        };
        return QRect(number(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")), number(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")),
                     number(QStringLiteral("\\n\\s*Width:\\s+(\\d+)")), number(QStringLiteral("\\n\\s*Height:\\s+(\\d+)")));
    }

    QString display; // empty: the test's own
    QProcessEnvironment tools;
    QProcess server;
    QStringList splitMonitors;
    QProcess terminal;
    std::unique_ptr<platform::X11WindowSystem> windows;
    std::optional<platform::WindowId> window;
};

TEST_P(WindowManagerX11Test, TheLeftShortcutPutsTheTerminalIntoTheLeftHalfEvenWhenItWasMaximised)
{
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    ASSERT_NO_FATAL_FAILURE(startApplicationBehindTheTerminal());
    if (GetParam().width > 0) {
        ASSERT_EQ(windows->rootScreens().front().frame.size(), QSize(GetParam().width, GetParam().height));
    }
    const QRect usable = usableAreas().front();
    ASSERT_FALSE(isNear(leftHalfOf(usable)));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+ctrl+alt+Left")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(leftHalfOf(usable)); }, kWindowManagerTimeoutMs))
        << describe() << " " << errors();

    // Maximised by the window manager: the shortcut takes it out of that state and places it.
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.toLatin1().constData(), nullptr);
    xcb_ewmh_connection_t ewmh;
    ASSERT_TRUE(xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr));
    // Asked once: a request still queued in openbox after the shortcut's would maximise it again.
    xcb_ewmh_request_change_wm_state(&ewmh, 0, static_cast<xcb_window_t>(*window), XCB_EWMH_WM_STATE_ADD,
                                     ewmh._NET_WM_STATE_MAXIMIZED_VERT, ewmh._NET_WM_STATE_MAXIMIZED_HORZ,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    xcb_flush(c);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = readBack();
            return shown && shown->frame.width() > usable.width() - shown->increment.width();
        },
        kWindowManagerTimeoutMs))
        << "the terminal was not maximised: " << describe();
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+ctrl+alt+Left")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(leftHalfOf(usable)); }, kWindowManagerTimeoutMs)) << describe();
}

TEST_P(WindowManagerX11Test, OnTwoMonitorsLeftFillsTheTerminalsMonitorHalfAndNextDisplayMovesItAcross)
{
    splitScreen();
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    ASSERT_NO_FATAL_FAILURE(startApplicationBehindTheTerminal());
    const auto areas = usableAreas();
    ASSERT_EQ(areas.size(), 2u);
    const QPoint centre = readBack()->frame.center();
    const QRect& own = areas[0].contains(centre) ? areas[0] : areas[1];
    const QRect& other = &own == &areas[0] ? areas[1] : areas[0];

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+ctrl+alt+Left")}));
    const QRect half = leftHalfOf(own);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(half); }, kWindowManagerTimeoutMs))
        << describe() << " " << errors();

    // Next Display (Super+Ctrl+Alt+Shift+→): the same place on the other monitor.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+ctrl+alt+shift+Right")}));
    const QRect across(other.x() + (half.x() - own.x()), other.y(), half.width(), half.height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(across); }, kWindowManagerTimeoutMs))
        << describe() << " " << errors();
}

TEST_P(WindowManagerX11Test, DraggingTheTerminalToTheLeftEdgeShowsThePreviewAndSnapsItIntoTheLeftHalf)
{
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    ASSERT_NO_FATAL_FAILURE(startApplicationBehindTheTerminal());
    const QRect start = readBack()->frame;
    const QRect usable = usableAreas().front();
    // The title bar: a few pixels below the frame's top edge, in its middle.
    const QPoint grip(start.center().x(), start.y() + 8);
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(grip.x()), QString::number(grip.y())}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    // Step by step to the left edge, waiting each time until openbox has moved the window along.
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        const int x = grip.x() - (grip.x() - usable.x() - 2) * i / steps;
        const int y = grip.y() + (usable.center().y() - grip.y()) * i / steps;
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return readBack() && (readBack()->frame.x() != start.x() || i < steps); },
                                    kWindowManagerTimeoutMs));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return readBack()->frame.topLeft() != start.topLeft(); }, kWindowManagerTimeoutMs))
        << "openbox did not move the window";

    // While the button is held at the edge, the preview covers the left half.
    std::optional<QRect> preview;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            preview = visibleWindow(QStringLiteral("Vellumet snap preview"));
            return preview && *preview == leftHalfOf(usable);
        },
        kWindowManagerTimeoutMs))
        << "no preview over the left half: "
        << (preview ? QStringLiteral("%1,%2 %3x%4").arg(preview->x()).arg(preview->y()).arg(preview->width()).arg(preview->height())
                    : QStringLiteral("none"))
               .toStdString();
    if (display.isEmpty() && preview) {
        // Openbox alone composites nothing: the preview is its outline, and the terminal being
        // dragged shows through its middle rather than a block of the preview's colour.
        // The window is placed before it is painted: wait for its outline on the screen.
        QColor middle;
        QColor edge;
        const bool drawn = QTest::qWaitFor(
            [&] {
                const QImage picture = QGuiApplication::primaryScreen()
                                           ->grabWindow(0, preview->x(), preview->y(), preview->width(), preview->height())
                                           .toImage();
                middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
                edge = picture.pixelColor(7, picture.height() / 2);
                return edge.blue() > edge.red() + 80;
            },
            kWindowManagerTimeoutMs);
        EXPECT_TRUE(drawn) << "the outline is drawn: " << edge.name().toStdString();
        // What is under it is neutral here (the black root window, the white terminal), not tinted.
        EXPECT_LT(std::abs(middle.blue() - middle.red()), 20) << "the preview covers what is under it";
        EXPECT_FALSE(saveScreenArea(QRect(QPoint(0, 0), usable.bottomRight()), QStringLiteral("window_manager_drag_preview")).isEmpty());
    }

    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isNear(leftHalfOf(usable)); }, kWindowManagerTimeoutMs))
        << describe() << " " << errors();
    // Released, the preview goes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !visibleWindow(QStringLiteral("Vellumet snap preview")); }, kWindowManagerTimeoutMs));
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowManagerX11Test,
                         ::testing::Values(WindowManagerScreen{"ctestScreen"}, WindowManagerScreen{"screen1440x900", 1440, 900}),
                         [](const ::testing::TestParamInfo<WindowManagerScreen>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vl::test
