// Other applications' windows through a real window manager (openbox, started here) on a real X
// server (xvfb-run): a terminal (xterm, whose size goes in character cells) is read, placed with
// its decorations, taken out of the maximised state before it is placed, and found under a point.
#include "platform/windowing/linux/x11_window_system.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

namespace vl::platform {
namespace {

constexpr int kWindowingTimeoutMs = 20000;
// An xterm cell in its default font is well under this; the frame lands within one cell.
constexpr int kWindowingCell = 20;

bool windowingToolRuns(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class X11WindowSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        ASSERT_TRUE(scratch.isValid());
        const QString ready = scratch.filePath(QStringLiteral("openbox-ready"));
        windowManager.setProgram(QStringLiteral("openbox"));
        windowManager.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                    QStringLiteral("touch '%1'").arg(ready)});
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.start();
        ASSERT_TRUE(windowManager.waitForStarted(kWindowingTimeoutMs)) << "openbox did not start";
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, kWindowingTimeoutMs)) << "openbox did not become ready";

        system = X11WindowSystem::connect();
        ASSERT_TRUE(system);
        ASSERT_TRUE(QTest::qWaitFor([&] { return system->isAvailable(); }, kWindowingTimeoutMs));

        terminal.setProgram(QStringLiteral("xterm"));
        terminal.setArguments({QStringLiteral("-geometry"), QStringLiteral("80x24+200+150"), QStringLiteral("-title"),
                               QStringLiteral("window system terminal")});
        terminal.start();
        ASSERT_TRUE(terminal.waitForStarted(kWindowingTimeoutMs)) << "xterm is missing; scripts/setup installs it";
        // The window manager gives a new window the keyboard.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                window = system->focusedWindow(terminal.processId());
                return window.has_value();
            },
            kWindowingTimeoutMs))
            << "the terminal never became the front window";
        // The active window named on the root can be left from the window manager of an earlier
        // test, and a new terminal can get the window id of the one before it: the window counts
        // as taken in once this openbox has framed it and named its decorations.
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        xcb_ewmh_connection_t ewmh;
        ASSERT_TRUE(xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr));
        const bool framed = QTest::qWaitFor(
            [&] {
                xcb_ewmh_get_extents_reply_t extents;
                return xcb_ewmh_get_frame_extents_reply(
                           &ewmh, xcb_ewmh_get_frame_extents(&ewmh, static_cast<xcb_window_t>(*window)), &extents, nullptr)
                    != 0;
            },
            kWindowingTimeoutMs);
        xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(c);
        ASSERT_TRUE(framed) << "openbox never framed the terminal";
        ASSERT_TRUE(system->frame(*window).has_value());
    }

    void TearDown() override
    {
        for (QProcess* process : {&terminal, &windowManager}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // The window lands on the target's corner, no larger than it and less than a cell smaller.
    void expectNear(const QRect& frame, const QRect& target)
    {
        EXPECT_EQ(frame.topLeft(), target.topLeft()) << "frame " << frame.x() << "," << frame.y();
        EXPECT_LE(frame.width(), target.width());
        EXPECT_GT(frame.width(), target.width() - kWindowingCell);
        EXPECT_LE(frame.height(), target.height());
        EXPECT_GT(frame.height(), target.height() - kWindowingCell);
    }

    QTemporaryDir scratch;
    QProcess windowManager;
    QProcess terminal;
    std::unique_ptr<X11WindowSystem> system;
    std::optional<WindowId> window;
};

TEST_F(X11WindowSystemTest, ReadsTheDisplayAndTheFrontTerminalWithItsDecorations)
{
    const auto screens = system->screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens.front().frame, QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(screens.front().frame.contains(screens.front().visibleFrame));
    EXPECT_EQ(system->frontApplication(), terminal.processId());
    EXPECT_EQ(system->processOf(*window), terminal.processId());
    EXPECT_EQ(system->focusedWindow(terminal.processId() + 100000), std::nullopt);

    // The frame holds the client area and openbox's title bar above it, once openbox has
    // decorated the window (it names the decorations just after it maps the window).
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    int clientWidth = 0;
    int clientHeight = 0;
    QRect frame;
    const bool decorated = QTest::qWaitFor(
        [&] {
            auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, static_cast<xcb_window_t>(*window)), nullptr);
            if (!geometry)
                return false;
            clientWidth = geometry->width;
            clientHeight = geometry->height;
            free(geometry);
            frame = system->frame(*window).value_or(QRect());
            return frame.height() > clientHeight;
        },
        10000);
    xcb_disconnect(c);
    EXPECT_TRUE(decorated) << "the title bar counts: frame " << frame.height() << " client " << clientHeight;
    EXPECT_GE(frame.width(), clientWidth);

    EXPECT_EQ(system->windowAt(frame.center()), window);
    EXPECT_EQ(system->windowAt(QPoint(frame.right() + 50, frame.bottom() + 50)), std::nullopt);
}

TEST_F(X11WindowSystemTest, PlacesTheTerminalWithinOneCellOfTheTarget)
{
    const QRect usable = system->screens().front().visibleFrame;
    const QRect leftHalf(usable.x(), usable.y(), usable.width() / 2, usable.height());
    EXPECT_EQ(system->setFrame(*window, leftHalf), WindowSystem::success);
    expectNear(*system->frame(*window), leftHalf);

    const QRect corner(usable.x() + 301, usable.y() + 207, 517, 333);
    EXPECT_EQ(system->setFrame(*window, corner), WindowSystem::success);
    expectNear(*system->frame(*window), corner);
}

TEST_F(X11WindowSystemTest, AMaximisedWindowLeavesThatStateBeforeItIsPlaced)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_ewmh_connection_t ewmh;
    ASSERT_TRUE(xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr));
    const QRect usable = system->screens().front().visibleFrame;
    // Maximised: it fills the usable area (within a cell, as the terminal keeps its cells). The
    // request is repeated, as openbox drops those that come while it still takes the window in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            xcb_ewmh_request_change_wm_state(&ewmh, 0, static_cast<xcb_window_t>(*window), XCB_EWMH_WM_STATE_ADD,
                                             ewmh._NET_WM_STATE_MAXIMIZED_VERT, ewmh._NET_WM_STATE_MAXIMIZED_HORZ,
                                             XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
            xcb_flush(c);
            return system->frame(*window)->width() > usable.width() - kWindowingCell;
        },
        kWindowingTimeoutMs))
        << "the terminal was not maximised";
    // Requests of the loop above may still wait in openbox's queue and would maximise the window
    // again after it is placed. Openbox takes client messages in order: once a later state change
    // shows, every earlier request has been handled.
    const auto hasState = [&](xcb_atom_t state) {
        xcb_ewmh_get_atoms_reply_t states;
        if (!xcb_ewmh_get_wm_state_reply(&ewmh, xcb_ewmh_get_wm_state(&ewmh, static_cast<xcb_window_t>(*window)),
                                         &states, nullptr))
            return false;
        const bool found = std::find(states.atoms, states.atoms + states.atoms_len, state) != states.atoms + states.atoms_len;
        xcb_ewmh_get_atoms_reply_wipe(&states);
        return found;
    };
    for (const auto action : {XCB_EWMH_WM_STATE_ADD, XCB_EWMH_WM_STATE_REMOVE}) {
        xcb_ewmh_request_change_wm_state(&ewmh, 0, static_cast<xcb_window_t>(*window), action, ewmh._NET_WM_STATE_ABOVE,
                                         XCB_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
        xcb_flush(c);
        ASSERT_TRUE(QTest::qWaitFor([&] { return hasState(ewmh._NET_WM_STATE_ABOVE) == (action == XCB_EWMH_WM_STATE_ADD); },
                                    kWindowingTimeoutMs))
            << "openbox did not take the state change";
    }
    ASSERT_TRUE(hasState(ewmh._NET_WM_STATE_MAXIMIZED_HORZ));

    const QRect rightHalf(usable.x() + usable.width() / 2, usable.y(), usable.width() / 2, usable.height() / 2);
    EXPECT_EQ(system->setFrame(*window, rightHalf), WindowSystem::success);
    expectNear(*system->frame(*window), rightHalf);

    EXPECT_FALSE(hasState(ewmh._NET_WM_STATE_MAXIMIZED_VERT));
    EXPECT_FALSE(hasState(ewmh._NET_WM_STATE_MAXIMIZED_HORZ));
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
}

TEST_F(X11WindowSystemTest, APanelThatReservesTheTopEdgeShrinksTheUsableArea)
{
    const QRect root = QGuiApplication::primaryScreen()->geometry();
    QWidget panel;
    panel.setWindowTitle(QStringLiteral("window system panel"));
    panel.setGeometry(0, 0, root.width(), 40);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, kWindowingTimeoutMs));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_ewmh_connection_t ewmh;
    ASSERT_TRUE(xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr));
    // 40 pixels at the top, across the whole width.
    const uint32_t strut[12] = {0, 0, 40, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(root.width() - 1), 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(panel.winId()), ewmh._NET_WM_STRUT_PARTIAL,
                        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_flush(c);
    EXPECT_TRUE(QTest::qWaitFor([&] { return system->screens().front().visibleFrame.top() == 40; }, kWindowingTimeoutMs));
    EXPECT_EQ(system->screens().front().visibleFrame, QRect(0, 40, root.width(), root.height() - 40));
    EXPECT_EQ(system->screens().front().frame, root);
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
}

TEST_F(X11WindowSystemTest, TwoMonitorsOfOneScreenAreTwoDisplaysThePrimaryFirst)
{
    const QRect root = QGuiApplication::primaryScreen()->geometry();
    const int half = root.width() / 2;
    ASSERT_TRUE(windowingToolRuns(QStringLiteral("xrandr"),
                     {QStringLiteral("--setmonitor"), QStringLiteral("vl-left"),
                      QStringLiteral("%1/480x%2/270+0+0").arg(half).arg(root.height()), QStringLiteral("none")}))
        << "xrandr is missing; scripts/setup installs it";
    ASSERT_TRUE(windowingToolRuns(QStringLiteral("xrandr"),
                     {QStringLiteral("--setmonitor"), QStringLiteral("vl-right"),
                      QStringLiteral("%1/480x%2/270+%1+0").arg(half).arg(root.height()), QStringLiteral("none")}));
    const auto screens = system->rootScreens();
    EXPECT_EQ(screens.size(), 2u);
    if (screens.size() == 2) {
        EXPECT_EQ(screens[0].frame | screens[1].frame, QRect(0, 0, 2 * half, root.height()));
        EXPECT_FALSE(screens[0].frame.intersects(screens[1].frame));
    }
    windowingToolRuns(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("vl-left")});
    windowingToolRuns(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("vl-right")});
}

} // namespace
} // namespace vl::platform
