// Quick Search in the real executable, on an X server with a real window manager (openbox,
// started here): the hot key (Super+Space, pressed through XTest by xdotool) opens the panel with
// the keyboard; typing an application's name lists it and Return starts it through its desktop
// entry (the entry's program writes a marker file); Escape closes the panel and the window that
// was in front gets the keyboard back; a click in another program's window closes it. Each run gets its own home, configuration, data and
// runtime folders; the application is one desktop entry in the temporary data folder.
#include "app/x11/desktop_tools.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QRect>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <iostream>

namespace vl::test {
namespace {

class QuickSearchX11Test : public ::testing::Test {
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

        // The onboarding is done, so no window of ours takes the keyboard at start.
        const QString config = home.filePath(QStringLiteral("config/Vellumet"));
        QDir().mkpath(config);
        platform::UserDefaults defaults(config + QStringLiteral("/app.vellumet.json"));
        defaults.set(QStringLiteral("didCompleteOnboarding"), true);
    }

    void TearDown() override
    {
        for (QProcess* process : {&application, &windowManager})
            stopProcess(*process);
    }

    // A desktop entry whose program writes `marker`; started by GIO, no shell between.
    void installApplication(const QString& name, const QString& marker,
                            const QString& id = QStringLiteral("org.example.MarkerTool"))
    {
        const QString folder = home.filePath(QStringLiteral("data/applications"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile entry(folder + QLatin1Char('/') + id + QStringLiteral(".desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=touch \"%2\"\nTerminal=false\n")
                        .arg(name, marker)
                        .toUtf8());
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

    // Whether a window of the application is mapped (the panel: no other window of it shows).
    bool panelIsShown()
    {
        return xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(application.processId())})
            .has_value();
    }

    QTemporaryDir home;
    QProcessEnvironment environment;
    QProcess windowManager;
    QProcess application;
};

TEST_F(QuickSearchX11Test, TheHotKeyOpensThePanelReturnStartsTheTypedApplicationAndEscapeGivesTheKeyboardBack)
{
    const QString marker = home.filePath(QStringLiteral("marker-tool-started"));
    installApplication(QStringLiteral("Marker Tool Quokka"), marker);

    // A window of another program (this test) has the keyboard.
    QWidget front;
    front.setWindowTitle(QStringLiteral("quick search front window"));
    front.setGeometry(20, 800, 400, 200);
    front.show();
    front.activateWindow();
    const qulonglong frontId = front.winId();
    // Qt asks for the activation of a window that is not mapped yet only once it is exposed; this
    // process must have seen that and the focus itself, or it would ask late, while the panel shows.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front, kTimeoutMs)) << "the front window never became active";
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == frontId; }, kTimeoutMs))
        << "the front window never had the keyboard";

    startApplication();
    ASSERT_FALSE(panelHasKeyboard()) << "a window of the application took the keyboard at start";

    // Super+Space: the panel shows and takes the keyboard.
    QElapsedTimer opening;
    opening.start();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("super+space")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, kTimeoutMs))
        << "the panel never took the keyboard: " << application.readAllStandardError().toStdString();
    std::cout << "hot key to panel with the keyboard: " << opening.elapsed() << " ms (xdotool calls included)"
              << std::endl;

    // The typed name lists the application; Return starts it.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                         QStringLiteral("marker tool quo")}));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, kTimeoutMs))
        << "the application was not started: " << application.readAllStandardError().toStdString();
    // Starting it closes the panel; the keyboard leaves it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panelHasKeyboard(); }, kTimeoutMs)) << "the panel stayed open";

    // Open again and close with Escape: the front window has the keyboard again.
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == frontId; }, kTimeoutMs));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("super+space")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, kTimeoutMs)) << "the panel did not open again";
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == frontId; }, kTimeoutMs))
        << "the front window did not get the keyboard back";

    // Open again; a click in the other program's window closes the panel.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("super+space")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, kTimeoutMs)) << "the panel did not open again";
    ASSERT_TRUE(panelIsShown());
    // Below the panel (which stands 110 pixels below the top and is 635 high).
    const QPoint outside = front.mapToGlobal(QPoint(front.width() / 2, front.height() - 10));
    ASSERT_GT(outside.y(), 110 + 635) << "the front window lies under the panel";
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(outside.x()), QString::number(outside.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panelIsShown(); }, kTimeoutMs)) << "a click elsewhere left the panel open";
}

// The active window's frame on the screen, from xdotool.
std::optional<QRect> activeWindowGeometry()
{
    const auto text = xdotoolOutput({QStringLiteral("getactivewindow"), QStringLiteral("getwindowgeometry"),
                               QStringLiteral("--shell")});
    if (!text)
        return std::nullopt;
    QMap<QString, int> values;
    for (const QString& line : text->split(QLatin1Char('\n'))) {
        const auto parts = line.split(QLatin1Char('='));
        if (parts.size() == 2)
            values.insert(parts[0].trimmed(), parts[1].trimmed().toInt());
    }
    if (!values.contains(QStringLiteral("X")) || !values.contains(QStringLiteral("WIDTH")))
        return std::nullopt;
    return QRect(values[QStringLiteral("X")], values[QStringLiteral("Y")], values[QStringLiteral("WIDTH")],
                 values[QStringLiteral("HEIGHT")]);
}

TEST_F(QuickSearchX11Test, AClickOpensTheRowUnderItAndTheArrowKeysMoveTheHighlight)
{
    // Two applications that both match what is typed.
    const QString first = home.filePath(QStringLiteral("marker-quokka"));
    const QString second = home.filePath(QStringLiteral("marker-quoll"));
    installApplication(QStringLiteral("Marker Tool Quokka"), first, QStringLiteral("org.example.Quokka"));
    installApplication(QStringLiteral("Marker Tool Quoll"), second, QStringLiteral("org.example.Quoll"));

    QWidget front;
    front.setWindowTitle(QStringLiteral("quick search front window"));
    front.resize(400, 300);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front, kTimeoutMs)) << "the front window never became active";
    const qulonglong frontId = front.winId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == frontId; }, kTimeoutMs));

    startApplication();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("super+space")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, kTimeoutMs)) << "the panel never opened";
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                         QStringLiteral("marker tool quo")}));
    // A click on the first row (below the search field and the tab bar) opens it.
    const auto panel = activeWindowGeometry();
    ASSERT_TRUE(panel.has_value());
    const QPoint firstRow = panel->topLeft() + QPoint(300, 100 + 27);
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(firstRow.x()), QString::number(firstRow.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(first) || QFile::exists(second); }, kTimeoutMs))
        << "the click opened nothing: " << application.readAllStandardError().toStdString();
    const bool quokkaFirst = QFile::exists(first);
    const QString expected = quokkaFirst ? second : first;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panelHasKeyboard(); }, kTimeoutMs)) << "the panel stayed open";

    // Again: Down moves the highlight to the second row, which Return opens. The clicked one now
    // ranks first (it was just used); the pointer goes out of the panel's way.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")}));
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == frontId; }, kTimeoutMs));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("super+space")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, kTimeoutMs)) << "the panel did not open again";
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                         QStringLiteral("marker tool quo")}));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("Down")}));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(expected); }, kTimeoutMs))
        << "Return after Down did not open the second row";
}

TEST_F(QuickSearchX11Test, AFileMadeWhileItRunsIsFoundByNameAndOpensInItsDefaultApplication)
{
    // The file's default application writes a marker; the MIME database of the system stays
    // reachable so that the file's type is known.
    const QString marker = home.filePath(QStringLiteral("marker-file-opened"));
    installApplication(QStringLiteral("Marker Text Viewer"), marker, QStringLiteral("org.example.TextViewer"));
    QDir().mkpath(home.filePath(QStringLiteral("config")));
    QFile defaults(home.filePath(QStringLiteral("config/mimeapps.list")));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[Default Applications]\ntext/plain=org.example.TextViewer.desktop\n");
    defaults.close();
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));

    QWidget front;
    front.setWindowTitle(QStringLiteral("quick search front window"));
    front.resize(400, 300);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front, kTimeoutMs)) << "the front window never became active";
    startApplication();

    // Made after the start: the home folder's index hears of it; within two seconds it is found.
    QFile made(home.filePath(QStringLiteral("zebraquokka-notes.txt")));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("notes\n");
    made.close();
    QTest::qWait(2000);

    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("super+space")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelHasKeyboard(); }, kTimeoutMs)) << "the panel never opened";
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                               QStringLiteral("zebraquokka")}));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, kTimeoutMs))
        << "the file was not found or not opened: " << application.readAllStandardError().toStdString();
}

} // namespace
} // namespace vl::test
