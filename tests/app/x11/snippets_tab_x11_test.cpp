// The Snippets tab in the real executable, on an X server with a real window manager (openbox,
// started here) and a text-field window of another process: the hot key (Super+Space, through
// XTest by xdotool) opens the panel, Ctrl+2 goes to the Snippets tab, Down picks the second
// snippet and Return copies its text to the clipboard; opened again, the snippet just used comes
// first and Ctrl+V pastes it into the other program's text field.
#include "app/x11/desktop_tools.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace vl::test {
namespace {

class SnippetsTabX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb") {
            if (qEnvironmentVariableIsSet("VL_TEST_X11"))
                FAIL() << "X11 tests run on the " << QGuiApplication::platformName().toStdString() << " platform";
            GTEST_SKIP() << "needs an X server (run under xvfb-run with VL_TEST_X11=1)";
        }
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("version")}).has_value()) << "xdotool is missing; scripts/setup installs it";
        const QString started = startOpenbox(windowManager, home.path());
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();

        environment = applicationEnvironment(home.path());
        // A session bus of its own, on which the accessibility bus starts: pasting into other
        // programs counts as allowed only with it.
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                                  QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        ASSERT_TRUE(bus.waitForFinished(10000) && bus.exitCode() == 0) << "could not start a session bus";
        const QList<QByteArray> lines = bus.readAllStandardOutput().split('\n');
        ASSERT_GE(lines.size(), 2);
        sessionBusPid = lines.at(1).trimmed().toLongLong();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(lines.at(0).trimmed()));

        // Onboarding done; Quick Search and Snippets on, the Snippets tab saved second in the tab
        // order (capabilities new to these preferences may join the bar after them).
        const QString config = home.filePath(QStringLiteral("config/Vellumet"));
        QDir().mkpath(config);
        platform::UserDefaults defaults(config + QStringLiteral("/app.vellumet.json"));
        defaults.set(QStringLiteral("didCompleteOnboarding"), true);
        defaults.set(QStringLiteral("enabledCapabilities"),
                     QStringList{QStringLiteral("quickSearch"), QStringLiteral("snippets")});
        defaults.set(QStringLiteral("quickSearchTabOrder"),
                     QStringList{QStringLiteral("search"), QStringLiteral("snippets")});

        // Two snippets in the library, as the program writes it.
        const QString library = home.filePath(QStringLiteral("data/Vellumet/snippets"));
        QDir().mkpath(library);
        QFile file(library + QStringLiteral("/snippets.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"contents":[)"
                   R"({"createdAt":0,"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","isSensitive":false,)"
                   R"("keyword":";wb","name":"Wombat reply","text":"Wombats dig burrows","updatedAt":0},)"
                   R"({"createdAt":0,"id":"1A2B3C4D-5E6F-4071-8293-A4B5C6D7E8F9","isSensitive":false,)"
                   R"("name":"Greeting","text":"Hello there","updatedAt":0}],"version":1})");
    }

    void TearDown() override
    {
        for (QProcess* process : {&application, &target, &windowManager})
            stopProcess(*process);
        if (sessionBusPid > 0)
            ::kill(pid_t(sessionBusPid), SIGTERM);
    }

    // Waits until the text-field window has printed `line`.
    bool targetPrinted(const QString& line)
    {
        return QTest::qWaitFor(
            [&] {
                targetOutput += QString::fromUtf8(target.readAllStandardOutput());
                return targetOutput.contains(line);
            },
            kTimeoutMs);
    }

    bool targetHasKeyboard()
    {
        const auto pid = activeWindowPid();
        return pid && *pid == target.processId();
    }

    bool applicationShowsAWindow()
    {
        return xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                              QString::number(application.processId())})
            .has_value();
    }

    bool panelHasKeyboard()
    {
        const auto pid = activeWindowPid();
        return pid && *pid == application.processId();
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
    }

    // Super+Space, then Ctrl+2: the Snippets tab with nothing typed lists every snippet, the
    // most recently used first, then by name.
    void openSnippetsTab()
    {
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("super+space")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, kTimeoutMs))
            << "the panel never took the keyboard: " << application.readAllStandardError().toStdString();
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("ctrl+2")}));
    }

    QTemporaryDir home;
    qint64 sessionBusPid = 0;
    QProcessEnvironment environment;
    QProcess windowManager;
    QProcess target;
    QString targetOutput;
    QProcess application;
};

TEST_F(SnippetsTabX11Test, ReturnCopiesTheChosenSnippetAndCtrlVPastesItIntoAnotherProgram)
{
    target.setProgram(QStringLiteral(VL_TEXT_FIELD_WINDOW));
    target.setArguments({QStringLiteral("Snippet paste target")});
    target.setProcessEnvironment(environment);
    target.start();
    ASSERT_TRUE(target.waitForStarted(kTimeoutMs));
    ASSERT_TRUE(targetPrinted(QStringLiteral("ready "))) << "the text field window did not show";
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs))
        << "the text field window did not take the keyboard";
    QGuiApplication::clipboard()->setText(QStringLiteral("what the user copied"));

    startApplication();

    // Neither was used yet: Greeting, then Wombat reply. Down and Return copy the wombat's text
    // (the Search tab lists no snippet for an empty query); the panel closes.
    openSnippetsTab();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("Down")}));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("Wombats dig burrows"); }, kTimeoutMs))
        << "the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString() << "\n"
        << application.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs))
        << "the text field did not get the keyboard back";
    EXPECT_FALSE(targetOutput.contains(QStringLiteral("text: ")))
        << "copying typed into the other program: " << targetOutput.toStdString();

    // The copy's notice has gone, so nothing of the program shows when the panel closes again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !applicationShowsAWindow(); }, kTimeoutMs))
        << "a window of the program stays on screen";

    // Opened again, the wombat was just used and comes first: Ctrl+V pastes it into the field.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    openSnippetsTab();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(targetPrinted(QStringLiteral("text: Wombats dig burrows\n")))
        << "the text field shows: " << targetOutput.toStdString() << "\n"
        << application.readAllStandardError().toStdString();
}

} // namespace
} // namespace vl::test
