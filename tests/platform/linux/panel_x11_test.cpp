// The panel window under a real window manager (openbox, started here) on a real X server: it
// takes the keyboard from another application's window when it shows, stands on every
// workspace, and gives the keyboard back to that window when it hides.
#include "platform/panel/linux/x11_panel_window_system.h"
#include "platform/panel/panel_window.h"
#include "platform/workspace/linux/x11_workspace.h"
#include "platform/xcb/linux/xcb_reply.h"

#include "common/test_support.h"
#include "platform/linux/helper_window_environment.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <csignal>
#include <poll.h>
#include <xcb/xcbext.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

using vl::platform::PanelWindow;
using vl::platform::ProcessId;
using vl::platform::WindowId;
using vl::platform::X11PanelWindowSystem;
using vl::platform::X11Workspace;

namespace {

constexpr int kPanelTimeoutMs = 15000;
const char* const kFrontVariable = "VL_PANEL_FRONT_WINDOW";

// This binary started again with kFrontVariable set is the other application of these tests.
const auto* const frontEnvironment =
    ::testing::AddGlobalTestEnvironment(new vl::test::HelperWindowEnvironment(kFrontVariable, QSize(320, 200)));

class PanelX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        workspace = X11Workspace::connect();
        ASSERT_NE(workspace, nullptr);
        ASSERT_FALSE(workspace->hasWindowManager()) << "another window manager already runs";
        ASSERT_TRUE(scratch.isValid());
        const QString ready = scratch.filePath(QStringLiteral("openbox-ready"));
        windowManager.setProgram(QStringLiteral("openbox"));
        windowManager.setArguments({QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                    QStringLiteral("touch '%1'").arg(ready)});
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.start();
        ASSERT_TRUE(windowManager.waitForStarted(kPanelTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready) && workspace->hasWindowManager(); }, kPanelTimeoutMs));
    }

    void TearDown() override
    {
        for (QProcess* process : {&front, &windowManager}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    std::optional<vl::platform::WorkspaceWindow> active() const { return workspace->activeWindow(); }

    QTemporaryDir scratch;
    std::unique_ptr<X11Workspace> workspace;
    QProcess windowManager;
    QProcess front;
};

TEST_F(PanelX11Test, TakesTheKeyboardAndGivesItBack)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFrontVariable), QStringLiteral("panel front window"));
    front.setProcessEnvironment(environment);
    front.setProgram(QCoreApplication::applicationFilePath());
    front.start();
    ASSERT_TRUE(front.waitForStarted(kPanelTimeoutMs));
    const auto frontPid = ProcessId(front.processId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return active() && active()->pid == frontPid; }, kPanelTimeoutMs))
        << "the other application never had the keyboard";
    const WindowId frontWindow = active()->id;

    auto system = X11PanelWindowSystem::connect();
    ASSERT_NE(system, nullptr);
    const ProcessId ownPid = QCoreApplication::applicationPid();
    PanelWindow panel(*workspace, *system, ownPid);
    QWidget widget;
    auto* field = new QLineEdit(&widget);
    (new QVBoxLayout(&widget))->addWidget(field);
    widget.resize(640, 400);
    panel.setWindow(&widget);

    QElapsedTimer shown;
    shown.start();
    panel.show(system->serverTime());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return active() && active()->id == WindowId(widget.winId()) && QApplication::activeWindow() == &widget; },
        kPanelTimeoutMs))
        << "the panel never took the keyboard";
    std::printf("[ figure ] panel shown with the keyboard after %lld ms\n", static_cast<long long>(shown.elapsed()));
    EXPECT_EQ(panel.front()->pid, frontPid);
    EXPECT_EQ(panel.front()->window, frontWindow);
    EXPECT_FALSE(panel.front()->isOwnApplication);

    // On every workspace: the window manager keeps the "all desktops" number.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(widget.winId()), QStringLiteral("_NET_WM_DESKTOP")});
    ASSERT_TRUE(xprop.waitForFinished(kPanelTimeoutMs));
    EXPECT_TRUE(xprop.readAll().contains("4294967295"));

    // Keys typed at the X server (another client's synthetic keys) reach the panel's field.
    field->setFocus();
    vl::test::xdotool({QStringLiteral("type"), QStringLiteral("abc")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == QStringLiteral("abc"); }, kPanelTimeoutMs)) << field->text().toStdString();

    panel.hide();
    EXPECT_FALSE(widget.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return active() && active()->id == frontWindow; }, kPanelTimeoutMs))
        << "the keyboard did not go back to the other application";
}

// Notes a client message of one type as Qt's connection reads it: what the server sent before it
// has been read and handled by then.
class ClientMessageSeen final : public QAbstractNativeEventFilter {
public:
    explicit ClientMessageSeen(xcb_atom_t type)
        : m_type(type)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ClientMessageSeen() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& kind, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (kind == "xcb_generic_event_t" && (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE
            && static_cast<const xcb_client_message_event_t*>(message)->type == m_type)
            seen = true;
        return false;
    }

    bool seen = false;

private:
    xcb_atom_t m_type;
};

// The hot key is held down while the panel shows: the server's keyboard is grabbed, and its
// release gives the keyboard back to the window that had it. Until the window manager has given
// the panel the keyboard, the panel does not have it for Qt either, so that release cannot read as
// the keyboard leaving the panel (the panel would close as it opened).
TEST_F(PanelX11Test, ThePanelHasTheKeyboardOnlyOnceTheServerGivesIt)
{
    QWidget before;
    before.resize(320, 200);
    before.show();
    before.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return active() && active()->id == WindowId(before.winId()) && QApplication::activeWindow() == &before; },
        kPanelTimeoutMs))
        << "the program's first window never had the keyboard";

    auto system = X11PanelWindowSystem::connect();
    ASSERT_NE(system, nullptr);
    PanelWindow panel(*workspace, *system, QCoreApplication::applicationPid());
    QWidget widget;
    widget.resize(640, 400);
    panel.setWindow(&widget);
    QList<QPointer<QWindow>> focus;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &widget, [&](QWindow* window) { focus.append(window); });

    // The hot key's press: another client takes the keyboard, as the server does for a grabbed key.
    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, &screenNumber),
                                                                                  &xcb_disconnect);
    xcb_connection_t* keys = connection.get();
    ASSERT_FALSE(xcb_connection_has_error(keys));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(keys)).data->root;
    const auto grabbed = vl::platform::xcb::own(xcb_grab_keyboard_reply(
        keys, xcb_grab_keyboard(keys, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    ASSERT_TRUE(grabbed && grabbed->status == XCB_GRAB_STATUS_SUCCESS);

    // The panel shows; once it is on screen the window manager is slow to answer (stopped here)
    // while the program reads that it is mapped and asks for the keyboard.
    panel.show(system->serverTime());
    const xcb_window_t panelId = xcb_window_t(widget.winId());
    QElapsedTimer mapping;
    mapping.start();
    bool viewable = false;
    while (!viewable && mapping.elapsed() < kPanelTimeoutMs) {
        const auto attributes =
            vl::platform::xcb::own(xcb_get_window_attributes_reply(keys, xcb_get_window_attributes(keys, panelId), nullptr));
        viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    ASSERT_TRUE(viewable) << "the window manager never mapped the panel";
    // openbox grabs the server for some of its work (a window's icons, for one): stopped inside
    // such a grab it would hold every other client, this test's own calls included, for good. It
    // is stopped once the server still answers another client with it stopped.
    const pid_t manager = pid_t(windowManager.processId());
    const auto resume = qScopeGuard([&] { ::kill(manager, SIGCONT); });
    bool stoppedFree = false;
    for (int attempt = 0; attempt < 10 && !stoppedFree; ++attempt) {
        ASSERT_EQ(::kill(manager, SIGSTOP), 0);
        const xcb_get_input_focus_cookie_t asked = xcb_get_input_focus(keys);
        xcb_flush(keys);
        QElapsedTimer waited;
        waited.start();
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        while (!(stoppedFree = xcb_poll_for_reply(keys, asked.sequence, &reply, &error) != 0)
               && waited.elapsed() < kPanelTimeoutMs / 4) {
            pollfd readable{xcb_get_file_descriptor(keys), POLLIN, 0};
            ::poll(&readable, 1, 10);
            // Reads what came (the reply among it); the events it queues are of no interest here.
            std::free(xcb_poll_for_event(keys));
        }
        std::free(reply);
        std::free(error);
        if (!stoppedFree) {
            ::kill(manager, SIGCONT);
            std::free(xcb_get_input_focus_reply(keys, asked, nullptr));
        }
    }
    ASSERT_TRUE(stoppedFree) << "the window manager held the server each time it was stopped";
    ASSERT_TRUE(QTest::qWaitFor([&] { return widget.windowHandle()->isExposed(); }, kPanelTimeoutMs));
    // Everything the server sent Qt until now (the panel's activation requests as they reach every
    // client that watches the root window) is read once a message sent after it is.
    const xcb_atom_t marker = vl::platform::xcb::internAtom(keys, "_VL_TEST_MARKER");
    ClientMessageSeen seen(marker);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(before.winId());
    message.type = marker;
    xcb_send_event(keys, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(keys);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.seen; }, kPanelTimeoutMs));
    EXPECT_FALSE(focus.contains(widget.windowHandle())) << "the panel had the keyboard before the window manager gave it";

    // The key's release gives the keyboard back to the first window; then the window manager
    // answers and the panel has it.
    xcb_ungrab_keyboard(keys, XCB_CURRENT_TIME);
    xcb_flush(keys);
    ::kill(pid_t(windowManager.processId()), SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return active() && active()->id == WindowId(panelId) && QApplication::activeWindow() == &widget; },
        kPanelTimeoutMs))
        << "the panel never took the keyboard";
}

} // namespace
