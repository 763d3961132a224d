// Timers in the real executable, on an X server with a real window manager (openbox, started
// here): the hot key opens Quick Search on the Timers tab, "tea 1s" and Return start
// a timer named tea (written to the timers file), and when it ends its alarm card shows on
// screen. Each run gets its own home, configuration, data and runtime folders.
#include "app/x11/desktop_tools.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace vl::test {
namespace {

class TimersX11Test : public ::testing::Test {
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

        // Onboarding done; Quick Search and Timers on, the Timers tab first, so the hot key opens on it.
        const QString config = home.filePath(QStringLiteral("config/Vellumet"));
        QDir().mkpath(config);
        platform::UserDefaults defaults(config + QStringLiteral("/app.vellumet.json"));
        defaults.set(QStringLiteral("didCompleteOnboarding"), true);
        defaults.set(QStringLiteral("enabledCapabilities"),
                     QStringList{QStringLiteral("quickSearch"), QStringLiteral("timer")});
        defaults.set(QStringLiteral("quickSearchTabOrder"), QStringList{QStringLiteral("timers"), QStringLiteral("search")});
    }

    void TearDown() override
    {
        for (QProcess* process : {&application, &windowManager})
            stopProcess(*process);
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

    bool panelHasKeyboard()
    {
        const auto pid = activeWindowPid();
        return pid && *pid == application.processId();
    }

    QByteArray timersFile() const
    {
        QFile file(home.filePath(QStringLiteral("data/Vellumet/timers/timers.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The names of the timers the program wrote.
    QStringList storedTimers() const
    {
        QFile file(home.filePath(QStringLiteral("data/Vellumet/timers/timers.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        const QJsonArray list =
            document.isArray() ? document.array() : document.object().value(QStringLiteral("contents")).toArray();
        QStringList timers;
        for (const auto& value : list) {
            const QJsonObject timer = value.toObject();
            timers.append(timer.value(QStringLiteral("name")).toString());
        }
        return timers;
    }

    bool cardShows(const QString& title)
    {
        const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral("^%1$").arg(title)});
        return found && !found->isEmpty();
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess windowManager;
    QProcess application;
};

TEST_F(TimersX11Test, ATimerTypedInTheTimersTabRunsAndItsAlarmCardShowsWhenItEnds)
{
    QWidget front;
    front.setWindowTitle(QStringLiteral("timers front window"));
    front.resize(400, 300);
    front.show();
    front.activateWindow();
    const qulonglong frontId = front.winId();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front, kTimeoutMs)) << "the front window never became active";
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == frontId; }, kTimeoutMs))
        << "the front window never had the keyboard";

    startApplication();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("super+space")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, kTimeoutMs))
        << "the panel never took the keyboard: " << application.readAllStandardError().toStdString();

    // The Timers tab; "tea 1s" and Return start a one-second timer named tea.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                         QStringLiteral("tea 1s")}));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedTimers() == QStringList{QStringLiteral("tea")}; }, kTimeoutMs))
        << timersFile().toStdString()
        << "no timer named tea was stored: " << application.readAllStandardError().toStdString();
    // Starting it closes the panel.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panelHasKeyboard(); }, kTimeoutMs)) << "the panel stayed open";

    // When it ends, its alarm card floats on screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cardShows(QStringLiteral("tea finished")); }, kTimeoutMs))
        << "the alarm card never showed: " << application.readAllStandardError().toStdString() << "\nrunning: " << (application.state() == QProcess::Running) << " exit " << application.exitCode() << "\ntimers: "
        << timersFile().toStdString() << "\nwindows: "
        << xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(application.processId()), QStringLiteral("getwindowname"), QStringLiteral("%@")})
               .value_or(QStringLiteral("none"))
               .toStdString();
}

} // namespace
} // namespace vl::test
