// The AT-SPI backend against a real accessibility bus: a child process shows a Qt window whose
// accessibility bridge answers over the bus, and this process reads it. The test starts its own
// session bus (the accessibility bus and registry are started from it on demand); where no bus
// can be started the tests say why, and fail under the x11 label (VL_TEST_X11=1).
#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/accessibility/linux/atspi_connection.h"
#include "platform/accessibility/linux/atspi_secure_input_watcher.h"
#include "platform/input/secure_input_state.h"
#include "platform/permissions/linux/linux_permission_system.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <climits>
#include <functional>
#include <memory>

#include <dlfcn.h>
#include <unistd.h>

// libatspi's setup of a D-Bus connection on a GLib main context, which the backend defines too.
extern "C" void atspi_dbus_connection_setup_with_g_main(struct DBusConnection* connection,
                                                         struct _GMainContext* context);

using vl::platform::AccessibilityElement;
using vl::platform::AccessibilityElementList;
using vl::platform::AccessibilityError;
using vl::platform::AccessibilityValue;
using vl::platform::AtspiAccessibility;
using vl::platform::AtspiSecureInputWatcher;
using vl::platform::SecureInputState;
namespace axAttribute = vl::platform::axAttribute;
namespace axRole = vl::platform::axRole;
namespace axSubrole = vl::platform::axSubrole;
namespace axAction = vl::platform::axAction;

namespace {

const QString kWindowTitle = QStringLiteral("Vellumet AT-SPI probe");

// ---- the child: a window to read ------------------------------------------------------------

// Runs only as the child of the tests below (they start this binary with the disabled test
// enabled). Commands arrive one per line on standard input.
TEST(DISABLED_AtspiProbeWindow, Show)
{
    QMainWindow window;
    window.setWindowTitle(kWindowTitle);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* button = new QPushButton(QStringLiteral("Probe Button"));
    button->setObjectName(QStringLiteral("probeButton"));
    auto* check = new QCheckBox(QStringLiteral("Probe Check"));
    check->setChecked(true);
    auto* plain = new QLineEdit(QStringLiteral("plain text"));
    plain->setAccessibleName(QStringLiteral("Plain Field"));
    auto* password = new QLineEdit(QStringLiteral("hunter2"));
    password->setEchoMode(QLineEdit::Password);
    password->setAccessibleName(QStringLiteral("Password Field"));
    for (QWidget* widget : std::initializer_list<QWidget*>{button, check, plain, password})
        layout->addWidget(widget);
    window.setCentralWidget(central);
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
    QAction* save = file->addAction(QStringLiteral("Save As"));
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    window.setGeometry(200, 150, 420, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
        char line[128] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            loop.quit();
            return;
        }
        const QByteArray command = QByteArray(line, int(n)).trimmed();
        if (command == "focus-button") {
            window.activateWindow();
            button->setFocus(Qt::OtherFocusReason);
        } else if (command == "focus-password" || command == "focus-plain") {
            window.activateWindow();
            (command == "focus-password" ? password : plain)->setFocus(Qt::OtherFocusReason);
        } else if (command == "focus-check-freeze" || command == "focus-password-freeze") {
            // The focus event goes out, then the application stops answering: whoever asks what
            // got focus gets no reply in time.
            window.activateWindow();
            (command == "focus-password-freeze" ? static_cast<QWidget*>(password) : check)->setFocus(Qt::OtherFocusReason);
            std::printf("frozen\n");
            std::fflush(stdout);
            QThread::msleep(2500);
        } else if (command == "freeze") {
            // An application that stops answering for a while.
            std::printf("frozen\n");
            std::fflush(stdout);
            QThread::msleep(2500);
        } else if (command == "quit") {
            loop.quit();
        }
        std::printf("done %s\n", command.constData());
        std::fflush(stdout);
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit); // never outlive a stuck parent
    std::printf("ready\n");
    std::fflush(stdout);
    loop.exec();
}

// Runs only as the child of LooksAheadToTheBusInAProcessThatHasNotReachedIt (a fresh process: the
// accessibility bus is reached once per process). VL_LOOK_AHEAD says what to do after the look
// ahead: "wait" leaves the bus to the worker and only watches, "ask" reads the status at once,
// while the worker may be reaching the bus itself.
TEST(DISABLED_AtspiLookAhead, Run)
{
    using vl::platform::PrivacyAccess;
    using vl::platform::PrivacyPermission;
    using vl::platform::atspi::AtspiConnection;
    vl::platform::LinuxPermissionSystem system;
    ASSERT_FALSE(AtspiConnection::shared().hasConnected());
    system.lookAhead(PrivacyPermission::accessibility);
    if (qgetenv("VL_LOOK_AHEAD") == "wait") {
        const bool reached = QTest::qWaitFor([] { return AtspiConnection::shared().hasConnected(); }, 20000);
        std::printf("reached-by-itself %d\n", int(reached));
    }
    const bool granted = system.status(PrivacyPermission::accessibility).access == PrivacyAccess::granted;
    std::printf("granted %d\n", int(granted));
    std::fflush(stdout);
}

// ---- the bus and the child ------------------------------------------------------------------

class AtspiDesktopTest : public ::testing::Test {
protected:
    // The bus and the probe application live as long as the test process: the backend connects
    // to an accessibility bus once, so a repeated run must find the same bus again.
    static void SetUpTestSuite()
    {
        if (started)
            return;
        started = true;
        std::atexit(stopBusAndChild);
        skipReason = startBus();
        if (skipReason.isEmpty())
            skipReason = startChild();
        if (skipReason.isEmpty())
            skipReason = waitForApplication();
    }

    // At exit, without Qt: the probe is told to go by its process id, and only the bus daemon this
    // test started is stopped (the accessibility bus it launched follows it).
    static void stopBusAndChild()
    {
        if (child && child->processId() > 0)
            ::kill(pid_t(child->processId()), SIGTERM);
        if (busPid > 0)
            ::kill(pid_t(busPid), SIGTERM);
    }

    void SetUp() override
    {
        if (skipReason.isEmpty())
            return;
        // Under the x11 label a missing bus is a failure: the backend saying "unavailable" must
        // not turn these tests into skips.
        if (qEnvironmentVariableIsSet("VL_TEST_X11"))
            FAIL() << skipReason.toStdString();
        GTEST_SKIP() << skipReason.toStdString();
    }

    static QString startBus()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return QStringLiteral("no X display (run under xvfb-run)");
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return QStringLiteral("dbus-daemon is not installed");
        QProcess process;
        process.start(daemon, {QStringLiteral("--session"), QStringLiteral("--fork"), QStringLiteral("--print-address=1"),
                               QStringLiteral("--print-pid=1")});
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return QStringLiteral("could not start a session bus: ") + QString::fromUtf8(process.readAllStandardError());
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        if (lines.size() < 2 || lines.at(0).isEmpty())
            return QStringLiteral("the session bus gave no address");
        busAddress = lines.at(0).trimmed();
        busPid = lines.at(1).trimmed().toLongLong();
        // The first AT-SPI use in this process finds no bus at all; once there is one, the
        // backend finds it (through this session bus) without a restart.
        const QByteArray runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("AT_SPI_BUS_ADDRESS");
        qunsetenv("XDG_RUNTIME_DIR");
        unavailableWithoutABus = !AtspiAccessibility().isAvailable();
        if (!runtimeFolder.isEmpty())
            qputenv("XDG_RUNTIME_DIR", runtimeFolder);
        qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress);
        if (!QTest::qWaitFor([] { return AtspiAccessibility().isAvailable(); }, 10000))
            return QStringLiteral("the accessibility bus cannot be reached through the test's session bus");
        return {};
    }

    static QString startChild()
    {
        QString failure;
        child = startProbe(&failure);
        return failure;
    }

    // Starts a probe window process; null (with the reason) when it does not come up.
    static QProcess* startProbe(QString* failure)
    {
        auto* child = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(busAddress));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("VL_TEST_X11"), QStringLiteral("1"));
        child->setProcessEnvironment(environment);
        child->setProcessChannelMode(QProcess::SeparateChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=DISABLED_AtspiProbeWindow.Show")});
        if (!child->waitForStarted(10000)) {
            *failure = QStringLiteral("the probe window process did not start");
            return child;
        }
        // gtest speaks first; the window's own line says it is up.
        if (!awaitLine(child, "ready"))
            *failure = QStringLiteral("the probe window did not come up: ")
                + QString::fromUtf8(child->readAllStandardError().right(400));
        return child;
    }

    static QString waitForApplication()
    {
        AtspiAccessibility backend;
        // The child's bridge registers with the desktop shortly after the window shows.
        const bool registered = QTest::qWaitFor(
            [&] {
                const AccessibilityElement app = backend.applicationElement(qint32(child->processId()));
                return backend.copyAttributeValue(app, axAttribute::role).ok();
            },
            20000);
        if (!registered)
            return QStringLiteral("the probe window never appeared on the accessibility bus");
        return {};
    }

    static bool awaitLine(const QByteArray& expected) { return awaitLine(child, expected); }

    // Waits (bounded) for the child to print the line.
    static bool awaitLine(QProcess* child, const QByteArray& expected)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            while (child->canReadLine()) {
                if (child->readLine().trimmed() == expected)
                    return true;
            }
            if (child->state() != QProcess::Running)
                return false;
            child->waitForReadyRead(int(std::max<qint64>(1, 20000 - waited.elapsed())));
        }
        return false;
    }

    // Sends a command to the child and waits until it has run it.
    static bool command(const QByteArray& text)
    {
        child->write(text + '\n');
        return awaitLine("done " + text);
    }

    AccessibilityElement application() { return backend.applicationElement(qint32(child->processId())); }

    // The probe lives as long as the test process, so a test that follows focus starts by moving
    // it to the button, away from whatever field an earlier test (in any order) left it in: each
    // focus the test then gives is a change the watcher hears of. The watcher is made after this.
    static bool focusTheButton() { return command("focus-button"); }

    std::optional<AccessibilityValue> read(const AccessibilityElement& element, const QString& attribute)
    {
        auto result = backend.copyAttributeValue(element, attribute);
        return result.ok() ? result.value : std::nullopt;
    }

    QString text(const AccessibilityElement& element, const QString& attribute)
    {
        return read(element, attribute).value_or(AccessibilityValue()).string().value_or(QString());
    }

    // The first element below `root` (breadth first, bounded) that `matches`.
    AccessibilityElement find(const AccessibilityElement& root, const std::function<bool(const AccessibilityElement&)>& matches)
    {
        std::vector<AccessibilityElement> queue{root};
        for (size_t i = 0; i < queue.size() && i < 400; ++i) {
            if (matches(queue[i]))
                return queue[i];
            if (auto children = read(queue[i], axAttribute::children)) {
                for (const AccessibilityElement& child : children->elements().value_or(AccessibilityElementList{}))
                    queue.push_back(child);
            }
        }
        return {};
    }

    AccessibilityElement findTitled(const QString& title)
    {
        return find(application(), [&](const AccessibilityElement& e) { return text(e, axAttribute::title) == title; });
    }

    AtspiAccessibility backend;

    static inline QString skipReason;
    static inline bool unavailableWithoutABus = false;
    static inline QByteArray busAddress;
    static inline bool started = false;
    static inline qint64 busPid = 0;
    static inline QProcess* child = nullptr;
};

TEST_F(AtspiDesktopTest, LooksAheadToTheBusInAProcessThatHasNotReachedIt)
{
    // A launch with a capability that needs accessibility has the bus reached on the connection's
    // worker while it goes on; a status read meanwhile waits for that attempt or makes its own,
    // and never for both.
    for (const char* mode : {"wait", "ask"}) {
        SCOPED_TRACE(mode);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(busAddress));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("VL_LOOK_AHEAD"), QString::fromLatin1(mode));
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_also_run_disabled_tests"),
                       QStringLiteral("--gtest_filter=DISABLED_AtspiLookAhead.Run")});
        ASSERT_TRUE(process.waitForFinished(60000)) << "the look-ahead process did not end";
        const QByteArray output = process.readAllStandardOutput();
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString() << process.readAllStandardError().toStdString();
        if (qstrcmp(mode, "wait") == 0) {
            EXPECT_TRUE(output.contains("reached-by-itself 1")) << output.toStdString();
        }
        EXPECT_TRUE(output.contains("granted 1")) << output.toStdString();
    }
}

TEST_F(AtspiDesktopTest, ABusThatComesUpLaterIsFoundWithoutARestart)
{
    // The fixture reached the bus only after a first try that found none.
    EXPECT_TRUE(unavailableWithoutABus);
    EXPECT_TRUE(backend.isAvailable());
}

TEST_F(AtspiDesktopTest, AnApplicationThatLeftIsForgotten)
{
    ASSERT_EQ(text(application(), axAttribute::role), axRole::application);
    QString failure;
    std::unique_ptr<QProcess> second(startProbe(&failure));
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const qint32 secondPid = qint32(second->processId());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return backend.copyAttributeValue(backend.applicationElement(secondPid), axAttribute::role).ok(); },
        20000));
    const int withSecond = AtspiAccessibility::rememberedProcessCount();
    ASSERT_GE(withSecond, 2);

    second->write("quit\n");
    ASSERT_TRUE(second->waitForFinished(10000));
    // Looking up goes on finding the first application, and the one that left is dropped.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return backend.copyAttributeValue(backend.applicationElement(secondPid), axAttribute::role).error
                == AccessibilityError::invalidElement;
        },
        20000));
    EXPECT_EQ(text(application(), axAttribute::role), axRole::application);
    EXPECT_LT(AtspiAccessibility::rememberedProcessCount(), withSecond);
}

TEST_F(AtspiDesktopTest, ReadsTheApplicationAndItsWindow)
{
    const AccessibilityElement app = application();
    EXPECT_EQ(backend.processId(app), qint32(child->processId()));
    EXPECT_EQ(text(app, axAttribute::role), axRole::application);
    EXPECT_EQ(read(app, axAttribute::parent), std::nullopt) << "nothing above an application";

    const auto windows = read(app, axAttribute::windows);
    ASSERT_TRUE(windows);
    const AccessibilityElementList list = windows->elements().value_or(AccessibilityElementList{});
    ASSERT_EQ(list.size(), 1u);
    const AccessibilityElement window = list.front();
    EXPECT_EQ(text(window, axAttribute::role), axRole::window);
    EXPECT_EQ(text(window, axAttribute::subrole), axSubrole::standardWindow);
    EXPECT_EQ(text(window, axAttribute::title), kWindowTitle);
    const auto frame = read(window, axAttribute::frame);
    ASSERT_TRUE(frame && frame->rect());
    EXPECT_EQ(frame->rect()->size(), QSizeF(420, 320));
    // The window's parent is the application, the same element as asked for by process.
    const auto parent = read(window, axAttribute::parent);
    ASSERT_TRUE(parent && parent->element());
    EXPECT_EQ(*parent->element(), app);
    EXPECT_EQ(parent->element()->token(), app.token());
}

TEST_F(AtspiDesktopTest, ReadsControlsAndFindsThemAtAPoint)
{
    const AccessibilityElement button = findTitled(QStringLiteral("Probe Button"));
    ASSERT_FALSE(button.isNull());
    EXPECT_EQ(text(button, axAttribute::role), axRole::button);
    EXPECT_EQ(read(button, axAttribute::enabled), AccessibilityValue(true));
    const auto actions = backend.copyActionNames(button);
    ASSERT_TRUE(actions.ok());
    EXPECT_TRUE(actions.value->contains(axAction::press)) << actions.value->join(u',').toStdString();
    const auto window = read(button, axAttribute::window);
    ASSERT_TRUE(window && window->element());
    EXPECT_EQ(text(*window->element(), axAttribute::title), kWindowTitle);

    const auto position = read(button, axAttribute::position);
    const auto size = read(button, axAttribute::size);
    ASSERT_TRUE(position && position->point() && size && size->size());
    const QPointF centre = *position->point() + QPointF(size->size()->width() / 2, size->size()->height() / 2);
    const auto hit = backend.copyElementAtPosition(application(), centre);
    ASSERT_TRUE(hit.ok()) << vl::platform::toString(hit.error).toStdString();
    ASSERT_TRUE(hit.value);
    EXPECT_EQ(*hit.value, button);

    // Nothing of the application far away from its window.
    const auto miss = backend.copyElementAtPosition(application(), QPointF(1900, 1060));
    EXPECT_TRUE(miss.ok());
    EXPECT_FALSE(miss.value);

    const AccessibilityElement check = findTitled(QStringLiteral("Probe Check"));
    ASSERT_FALSE(check.isNull());
    EXPECT_EQ(text(check, axAttribute::role), axRole::checkBox);
    EXPECT_EQ(read(check, axAttribute::value), AccessibilityValue(1));

    const AccessibilityElement plain = findTitled(QStringLiteral("Plain Field"));
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(text(plain, axAttribute::role), axRole::textField);
    EXPECT_EQ(text(plain, axAttribute::value), QStringLiteral("plain text"));
}

TEST_F(AtspiDesktopTest, APasswordFieldNeverGivesItsValue)
{
    const AccessibilityElement password = findTitled(QStringLiteral("Password Field"));
    ASSERT_FALSE(password.isNull());
    EXPECT_EQ(text(password, axAttribute::subrole), axSubrole::secureTextField);
    const auto value = backend.copyAttributeValue(password, axAttribute::value);
    EXPECT_EQ(value.error, AccessibilityError::noValue);
    EXPECT_FALSE(value.value);
}

TEST_F(AtspiDesktopTest, AMenuItemsKeyBindingReadsAsItsShortcut)
{
    const auto menuBar = read(application(), axAttribute::menuBar);
    ASSERT_TRUE(menuBar && menuBar->element());
    EXPECT_EQ(text(*menuBar->element(), axAttribute::role), axRole::menuBar);
    const AccessibilityElement item = find(*menuBar->element(), [&](const AccessibilityElement& e) {
        return text(e, axAttribute::title) == QLatin1String("Save As");
    });
    ASSERT_FALSE(item.isNull()) << "the closed menu's items are not on the bus";
    EXPECT_EQ(text(item, axAttribute::role), axRole::menuItem);
    EXPECT_EQ(read(item, axAttribute::menuItemCmdChar), AccessibilityValue(QStringLiteral("S")));
    // Shift, with Ctrl as the command key.
    EXPECT_EQ(read(item, axAttribute::menuItemCmdModifiers), AccessibilityValue(1));
    EXPECT_EQ(backend.copyAttributeValue(item, axAttribute::menuItemCmdGlyph).error, AccessibilityError::noValue);
}

TEST_F(AtspiDesktopTest, AnApplicationThatDoesNotAnswerInTimeCannotComplete)
{
    const AccessibilityElement app = application();
    backend.setMessagingTimeout(app, 0.3f);
    child->write("freeze\n");
    ASSERT_TRUE(awaitLine("frozen"));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(backend.copyAttributeValue(app, axAttribute::title).error, AccessibilityError::cannotComplete);
    EXPECT_LT(elapsed.elapsed(), 2000) << "the element's timeout bounds the request";

    // Once it answers again, so does the backend.
    ASSERT_TRUE(awaitLine("done freeze"));
    backend.setMessagingTimeout(app, 5.0f);
    EXPECT_EQ(text(app, axAttribute::role), axRole::application);
}

// The process of the accessibility registry, asked over the accessibility bus itself so the
// backend under test learns nothing of it; 0 when it cannot be told.
qint64 registryProcess(const QByteArray& sessionBus)
{
    QDBusConnection session = QDBusConnection::connectToBus(QString::fromUtf8(sessionBus), QStringLiteral("atspi-test-session"));
    const QDBusReply<QString> address = session.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (!address.isValid())
        return 0;
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("atspi-test-accessibility"));
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetConnectionUnixProcessID"));
    ask << QStringLiteral("org.a11y.atspi.Registry");
    const QDBusReply<uint> owner = bus.call(ask);
    return owner.isValid() ? qint64(owner.value()) : 0;
}

TEST_F(AtspiDesktopTest, ALookupTheRegistryLeftUnansweredCannotCompleteRatherThanFindNothing)
{
    ASSERT_EQ(text(application(), axAttribute::role), axRole::application);
    const qint64 registry = registryProcess(busAddress);
    ASSERT_GT(registry, 0) << "the registry's process cannot be told";
    // No process of that number runs an application.
    const qint32 nobody = INT_MAX - 1;

    // While the registry does not answer, whether the application would have been listed cannot
    // be told: the lookup cannot complete, rather than report that there is no such application.
    ASSERT_EQ(::kill(pid_t(registry), SIGSTOP), 0);
    const AccessibilityError whileStopped = backend.copyAttributeValue(backend.applicationElement(nobody), axAttribute::role).error;
    ASSERT_EQ(::kill(pid_t(registry), SIGCONT), 0);
    EXPECT_EQ(whileStopped, AccessibilityError::cannotComplete);

    // Once it answers again, the same lookup finds that there is none, and the known one is found.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return backend.copyAttributeValue(backend.applicationElement(nobody), axAttribute::role).error
                == AccessibilityError::invalidElement;
        },
        20000));
    EXPECT_EQ(text(application(), axAttribute::role), axRole::application);
}

TEST_F(AtspiDesktopTest, SecureInputFollowsFocusIntoAndOutOfAPasswordField)
{
    ASSERT_TRUE(focusTheButton());
    SecureInputState state;
    AtspiSecureInputWatcher watcher(&state);
    ASSERT_TRUE(watcher.start());
    // One round trip to the window: its bridge has then heard that focus events are wanted.
    ASSERT_EQ(text(application(), axAttribute::role), axRole::application);

    ASSERT_TRUE(command("focus-password"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.isEnabled(); }, 10000)) << "no focus event for the password field";
    ASSERT_TRUE(command("focus-plain"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.isEnabled(); }, 10000));
    watcher.stop();
    EXPECT_FALSE(watcher.isWatching());
}

TEST_F(AtspiDesktopTest, SecureInputAsksTheApplicationInFrontWhatHasTheFocus)
{
    // The password field took the focus before the watcher listened: no event will tell of it.
    ASSERT_TRUE(focusTheButton());
    ASSERT_TRUE(command("focus-password"));
    SecureInputState state;
    AtspiSecureInputWatcher watcher(&state);
    ASSERT_TRUE(watcher.start());
    QTest::qWait(300);
    ASSERT_FALSE(state.isEnabled());

    // The application comes to the front: asked, it names the password field.
    watcher.applicationActivated(child->processId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.isEnabled(); }, 10000)) << "the focused password field was not found";
    ASSERT_TRUE(command("focus-plain"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.isEnabled(); }, 10000));

    // An application in front whose focus is a plain field turns secure input off.
    ASSERT_TRUE(command("focus-password"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.isEnabled(); }, 10000));
    watcher.stop();
    AtspiSecureInputWatcher second(&state);
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(command("focus-plain"));
    QTest::qWait(300);
    state.setEnabled(true);
    second.applicationActivated(child->processId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.isEnabled(); }, 10000)) << "a plain field kept secure input on";
    second.stop();
}

TEST_F(AtspiDesktopTest, ABackgroundStartAnswersAnActivationAskedBeforeTheBusIsReached)
{
    // The launch starts the watcher without waiting for the bus and at once tells it which
    // application is in front: the question waits for the connection on the watcher's thread.
    ASSERT_TRUE(focusTheButton());
    ASSERT_TRUE(command("focus-password"));
    SecureInputState state;
    AtspiSecureInputWatcher watcher(&state);
    watcher.startInBackground();
    watcher.applicationActivated(child->processId());
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.isEnabled(); }, 10000)) << "the focused password field was not found";
    // And it listens from then on.
    ASSERT_TRUE(command("focus-plain"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.isEnabled(); }, 10000));
    ASSERT_TRUE(command("focus-password"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.isEnabled(); }, 10000)) << "no focus event after a background start";
    watcher.stop();
    EXPECT_FALSE(watcher.isWatching());
}

TEST_F(AtspiDesktopTest, SecureInputStaysOnWhenTheFocusedRoleCannotBeRead)
{
    ASSERT_TRUE(focusTheButton());
    SecureInputState state;
    AtspiSecureInputWatcher watcher(&state);
    ASSERT_TRUE(watcher.start());
    ASSERT_EQ(text(application(), axAttribute::role), axRole::application);
    ASSERT_TRUE(command("focus-password"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.isEnabled(); }, 10000));
    ASSERT_TRUE(command("focus-plain"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isEnabled(); }, 10000));

    // An element never read, whose application does not answer: it may be a password field.
    child->write("focus-check-freeze\n");
    ASSERT_TRUE(awaitLine("frozen"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.isEnabled(); }, 10000)) << "an unread role turned secure input off";
    ASSERT_TRUE(awaitLine("done focus-check-freeze"));

    ASSERT_TRUE(command("focus-plain"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isEnabled(); }, 10000));
    // The known password field while its application does not answer: still a password field.
    child->write("focus-password-freeze\n");
    ASSERT_TRUE(awaitLine("frozen"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return state.isEnabled(); }, 10000)) << "a known password field lost secure input";
    ASSERT_TRUE(awaitLine("done focus-password-freeze"));
    watcher.stop();
}

// libatspi attaches the connections it opens to GLib's default main context, which the main thread
// runs; the backend's own setup, which puts them on its worker's context, takes the place of
// libatspi's only where the dynamic linker binds libatspi's calls to it: the program must export it.
TEST(AtspiConnectionSetup, LibatspisCallsReachTheBackendsSetupOfItsConnections)
{
    ASSERT_TRUE(dlopen("libatspi.so.0", RTLD_LAZY | RTLD_LOCAL)) << "libatspi is missing; scripts/setup installs it";
    void* bound = dlsym(RTLD_DEFAULT, "atspi_dbus_connection_setup_with_g_main");
    EXPECT_EQ(bound, reinterpret_cast<void*>(&atspi_dbus_connection_setup_with_g_main))
        << "libatspi would set its connections up on the main thread's context";
}

} // namespace

