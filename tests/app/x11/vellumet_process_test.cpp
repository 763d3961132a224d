// The real executable on an X server: it starts, registers the catalogue, builds and starts the
// model, says it is ready, stays running, and quits cleanly (exit 0, preferences on disk) when a
// second start asks it to or the system sends SIGTERM. Each run gets its own home, configuration,
// data and runtime folders.
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

namespace vl::test {
namespace {

class VellumetProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs under xvfb-run";
        environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "VL_CONFIG_HOME", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            environment.remove(QString::fromLatin1(name));
        const QString runtime = home.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    }

    void TearDown() override
    {
        if (application.state() != QProcess::NotRunning) {
            application.kill();
            application.waitForFinished(5000);
        }
    }

    // Starts the application and waits for its ready line.
    void startApplication()
    {
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::SeparateChannels);
        application.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {});
        ASSERT_TRUE(application.waitForStarted(10000));
        ASSERT_TRUE(waitForLine("vellumet: ready")) << standardError().toStdString();
    }

    bool waitForLine(const QByteArray& line)
    {
        while (!output.contains(QByteArray(line + '\n'))) {
            if (!application.waitForReadyRead(60000))
                return false;
            output += application.readAllStandardOutput();
        }
        return true;
    }

    QString standardError() { return QString::fromUtf8(application.readAllStandardError()); }

    // A second start with these arguments; its exit code.
    int startAgain(const QStringList& arguments)
    {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), arguments);
        if (!second.waitForFinished(30000)) {
            second.kill();
            second.waitForFinished(5000);
            return -1;
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    void expectCleanExit()
    {
        ASSERT_TRUE(application.waitForFinished(30000));
        output += application.readAllStandardOutput();
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << standardError().toStdString();
        EXPECT_EQ(application.exitCode(), 0);
        EXPECT_TRUE(output.contains("vellumet: quit\n"));
    }

    // What the application wrote into the user defaults, read back from disk.
    void expectPreferencesOnDisk()
    {
        const QString folder = home.filePath(QStringLiteral("config/Vellumet"));
        platform::UserDefaults standard(folder + QStringLiteral("/app.vellumet.json"));
        EXPECT_EQ(standard.string(QStringLiteral("lastLaunchedVersion")), QStringLiteral("0.1.0"));
        EXPECT_EQ(standard.strictBool(QStringLiteral("didTurnOnAppSwitcherOnEveryDisplay")), true);
        EXPECT_EQ(standard.strictBool(QStringLiteral("didClearLegacyNotificationBanners")), true);
        const auto known = standard.stringArray(QStringLiteral("knownCapabilities"));
        ASSERT_TRUE(known.has_value());
        EXPECT_TRUE(known->contains(QStringLiteral("quickSearch")));
        platform::UserDefaults dock(folder + QStringLiteral("/com.apple.dock.json"));
        EXPECT_EQ(dock.strictBool(QStringLiteral("appswitcher-all-displays")), true);
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess application;
    QByteArray output;
};

TEST_F(VellumetProcessTest, StartsStaysRunningAndQuitsWhenASecondStartAsksIt)
{
    startApplication();
    // A second start without arguments is a reopen: it hands over and ends; the first runs on.
    EXPECT_EQ(startAgain({}), 0);
    EXPECT_EQ(application.state(), QProcess::Running);

    EXPECT_EQ(startAgain({QStringLiteral("--quit")}), 0);

    expectCleanExit();
    expectPreferencesOnDisk();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("config/autostart/vellumet.desktop"))))
        << "onboarding did not finish, so no login item";
}

TEST_F(VellumetProcessTest, QuitsCleanlyOnSigterm)
{
    startApplication();
    ASSERT_EQ(::kill(static_cast<pid_t>(application.processId()), SIGTERM), 0);
    expectCleanExit();
    expectPreferencesOnDisk();
}

TEST_F(VellumetProcessTest, AQuitRequestWithNothingRunningStartsNothing)
{
    application.setProcessEnvironment(environment);
    application.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {QStringLiteral("--quit")});
    ASSERT_TRUE(application.waitForFinished(30000));
    EXPECT_EQ(application.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("config/Vellumet/app.vellumet.json"))));
}

} // namespace
} // namespace vl::test
