// The desktop tests read the screen through xdotool, which walks the window tree and is ended by
// an X error when a window goes away meanwhile (a notice closing as a review opens). Such a run
// says nothing about the windows: a window that stays on screen is found all along.
#include "app/x11/desktop_tools.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vl::test {
namespace {

// A window of another client, mapped and named, until the end of the scope.
class NamedWindow {
public:
    explicit NamedWindow(const char* name)
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 40, 40, 120, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(std::strlen(name)), name);
        xcb_map_window(m_connection, m_window);
        sync();
    }
    ~NamedWindow() { xcb_disconnect(m_connection); }
    NamedWindow(const NamedWindow&) = delete;
    NamedWindow& operator=(const NamedWindow&) = delete;

    xcb_window_t id() const { return m_window; }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
};

TEST(DesktopToolsX11Test, AWindowThatStaysIsFoundWhileOthersComeAndGo)
{
    const NamedWindow steady("vl-steady-window");
    ASSERT_EQ(visibleWindowNamed(QStringLiteral("vl-steady-window")), std::optional<qulonglong>(steady.id()));

    // Another client maps small windows and destroys them a moment later, one batch after another,
    // as notices and menus come and go.
    std::atomic<bool> done = false;
    std::thread churn([&done] {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const auto sync = [connection] {
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        };
        while (!done) {
            xcb_window_t windows[10];
            for (xcb_window_t& window : windows) {
                window = xcb_generate_id(connection);
                xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
                xcb_map_window(connection, window);
            }
            sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (xcb_window_t window : windows)
                xcb_destroy_window(connection, window);
            sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        xcb_disconnect(connection);
    });
    int found = 0;
    for (int search = 0; search < 40; ++search)
        found += visibleWindowNamed(QStringLiteral("vl-steady-window")) == std::optional<qulonglong>(steady.id());
    done = true;
    churn.join();
    EXPECT_EQ(found, 40);
}

// A window that is gone stays gone: asking about it again cannot mend the X error, and a wait
// whose every look spent ten seconds asking was over after two looks.
TEST(DesktopToolsX11Test, AWindowThatIsGoneIsAskedAboutOnce)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 40, 40, 120, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_destroy_window(connection, window);
    // Once the server has answered a request sent after it, the window is gone for every client.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);

    // xdotool as the tests run it, through a stand-in that writes down each run.
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty());
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString runs = bin.filePath(QStringLiteral("runs"));
    QFile counting(bin.filePath(QStringLiteral("xdotool")));
    ASSERT_TRUE(counting.open(QIODevice::WriteOnly));
    counting.write(QStringLiteral("#!/bin/sh\necho run >> '%1'\nexec '%2' \"$@\"\n").arg(runs, xdotool).toUtf8());
    counting.close();
    counting.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    const std::optional<QRect> frame = windowGeometry(window);
    qputenv("PATH", path);

    EXPECT_FALSE(frame.has_value());
    QFile written(runs);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().count("run"), 1);
}

} // namespace
} // namespace vl::test
