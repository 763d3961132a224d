// Keyword expansion in the real executable, on an X server with a real window manager: a snippet
// placed in the library file, expansion switched on, and the keyword typed (through XTest, by
// xdotool) into a text field of another program (this test) becomes the snippet's text, while
// the clipboard the user had comes back afterwards. Typed into a password field of another
// program, the same keyword stays as typed.
#include "app/x11/desktop_tools.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>
#include <map>

#include <signal.h>

namespace vl::test {
namespace {

class SnippetsX11Test : public ::testing::Test {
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
        // A session bus of its own, on which the accessibility bus starts: typing keys into other
        // programs counts as allowed only with it.
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                                  QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        ASSERT_TRUE(bus.waitForFinished(10000) && bus.exitCode() == 0) << "could not start a session bus";
        const QList<QByteArray> lines = bus.readAllStandardOutput().split('\n');
        ASSERT_GE(lines.size(), 2);
        busPid = lines.at(1).trimmed().toLongLong();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(lines.at(0).trimmed()));

        // Onboarding done, Snippets on, expansion on.
        const QString config = home.filePath(QStringLiteral("config/Vellumet"));
        QDir().mkpath(config);
        platform::UserDefaults defaults(config + QStringLiteral("/app.vellumet.json"));
        defaults.set(QStringLiteral("didCompleteOnboarding"), true);
        defaults.set(QStringLiteral("expandsSnippetKeywords"), true);
        defaults.set(QStringLiteral("enabledCapabilities"),
                     QStringList{QStringLiteral("quickSearch"), QStringLiteral("snippets")});

        // One snippet in the library, as the program writes it.
        const QString library = home.filePath(QStringLiteral("data/Vellumet/snippets"));
        QDir().mkpath(library);
        QFile file(library + QStringLiteral("/snippets.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"contents":[{"createdAt":0,"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","isSensitive":false,)"
                   R"("keyword":";zq","name":"Ship","text":"Shipped today","updatedAt":0}],"version":1})");
    }

    void TearDown() override
    {
        if (busPid > 0)
            ::kill(pid_t(busPid), SIGTERM);
        for (QProcess* process : {&passwordTarget, &application, &windowManager})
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

    // Starts the text field program (a password field when asked) on the test's session bus, with
    // its accessibility on, and waits until it has the keyboard.
    void startTarget(QProcess& target, const QString& title, bool password)
    {
        QProcessEnvironment targetEnvironment = QProcessEnvironment::systemEnvironment();
        targetEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                 environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        targetEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        target.setProcessEnvironment(targetEnvironment);
        QStringList arguments{title};
        if (password)
            arguments << QStringLiteral("--password");
        target.start(QStringLiteral(VL_TEXT_FIELD_WINDOW), arguments);
        ASSERT_TRUE(target.waitForStarted(kTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return readTarget(target).contains(QStringLiteral("ready ")); }, kTimeoutMs))
            << "the text field window did not show";
        ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindowPid() == target.processId(); }, kTimeoutMs))
            << "the text field window did not take the keyboard";
    }

    // Everything the target printed so far.
    QString readTarget(QProcess& target)
    {
        targetOutput[&target] += QString::fromUtf8(target.readAllStandardOutput());
        return targetOutput[&target];
    }
    // The target's field holds exactly the text (its last printed line says so).
    bool targetHolds(QProcess& target, const QString& text)
    {
        const QStringList lines = readTarget(target).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return !lines.isEmpty() && lines.last() == QStringLiteral("text: ") + text;
    }

    // Everything the program wrote to its error output so far.
    QByteArray applicationLog()
    {
        applicationErrors += application.readAllStandardError();
        return applicationErrors;
    }

    QTemporaryDir home;
    QByteArray applicationErrors;
    std::map<QProcess*, QString> targetOutput;
    qint64 busPid = 0;
    QProcessEnvironment environment;
    QProcess windowManager;
    QProcess application;
    QProcess passwordTarget;
};

TEST_F(SnippetsX11Test, TypedKeywordInAnotherProgramBecomesTheSnippetAndTheClipboardComesBack)
{
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("snippets front window"));
    field.resize(400, 60);
    field.show();
    field.activateWindow();
    const qulonglong fieldId = field.winId();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field, kTimeoutMs)) << "the text field never became active";
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == fieldId; }, kTimeoutMs));
    QGuiApplication::clipboard()->setText(QStringLiteral("what the user copied"));

    startApplication();

    // The monitor starts with the module; type until the text is there or give up. The first
    // word shows that the keys reach the field at all.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("hi ")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi "); }, kTimeoutMs))
        << "typing never reached the field: " << field.text().toStdString();
    QElapsedTimer expanding;
    expanding.start();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral(";zq")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("hi Shipped today"); }, kTimeoutMs))
        << "the field holds: " << field.text().toStdString() << "\n"
        << application.readAllStandardError().toStdString();
    std::cout << "last key of the keyword to the snippet's text: " << expanding.elapsed()
              << " ms (xdotool calls included)" << std::endl;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("what the user copied"); }, kTimeoutMs))
        << "the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString();
}

TEST_F(SnippetsX11Test, TypedKeywordInAPasswordFieldOfAnotherProgramStaysAsTyped)
{
    startApplication();
    QGuiApplication::clipboard()->setText(QStringLiteral("kept while typing a password"));

    startTarget(passwordTarget, QStringLiteral("snippets password window"), true);
    if (HasFatalFailure())
        return;
    // The program learns of the focus through the accessibility bus, a moment after the window
    // took it: typing starts once it has.
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationLog().contains("keyword expansion secure-input=1"); }, kTimeoutMs))
        << "the password field never counted as one: " << applicationLog().toStdString();
    const auto type = [](const QString& text) {
        return xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}).has_value();
    };
    ASSERT_TRUE(type(QStringLiteral("pw ")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHolds(passwordTarget, QStringLiteral("pw ")); }, kTimeoutMs))
        << "typing never reached the password field: " << readTarget(passwordTarget).toStdString();
    // The keyword, then one more key: the field ends with exactly what was typed, nothing erased.
    ASSERT_TRUE(type(QStringLiteral(";zq!")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return targetHolds(passwordTarget, QStringLiteral("pw ;zq!")); }, kTimeoutMs))
        << "the password field printed: " << readTarget(passwordTarget).toStdString() << "\n"
        << applicationLog().toStdString();
    // One more key after that: an expansion arriving late would have erased or pasted by now.
    ASSERT_TRUE(type(QStringLiteral(".")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return targetHolds(passwordTarget, QStringLiteral("pw ;zq!.")); }, kTimeoutMs))
        << "the password field printed: " << readTarget(passwordTarget).toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept while typing a password"));
}

} // namespace
} // namespace vl::test
