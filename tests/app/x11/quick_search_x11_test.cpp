// Quick Search in the real executable, on an X server with a real window manager (openbox,
// started here): the hot key (Super+Space, pressed through XTest by xdotool) opens the panel with
// the keyboard; typing an application's name lists it and Return starts it through its desktop
// entry (the entry's program writes a marker file); Escape closes the panel and the window that
// was in front gets the keyboard back; a click in another program's window closes it. Each run gets its own home, configuration, data and
// runtime folders; the application is one desktop entry in the temporary data folder.
#include "app/x11/desktop_test.h"

#include "platform/vision/linux/tesseract_text_recognizer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <iostream>

namespace vl::test {
namespace {

class QuickSearchX11Test : public DesktopTest {
protected:
    // The onboarding is done, so no window of ours takes the keyboard at start.
    void prepare() override { writeSettings({}); }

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
};

TEST_F(QuickSearchX11Test, TheHotKeyOpensThePanelReturnStartsTheTypedApplicationAndEscapeGivesTheKeyboardBack)
{
    const QString marker = home.filePath(QStringLiteral("marker-tool-started"));
    installApplication(QStringLiteral("Marker Tool Quokka"), marker);

    // A window of another program (this test) has the keyboard.
    QWidget front;
    front.setWindowTitle(QStringLiteral("quick search front window"));
    front.setGeometry(20, 800, 400, 200);
    ASSERT_NO_FATAL_FAILURE(showInFront(front));
    const qulonglong frontId = front.winId();

    startApplication();
    ASSERT_FALSE(panelHasKeyboard()) << "a window of the application took the keyboard at start";

    // Super+Space: the panel shows and takes the keyboard.
    QElapsedTimer opening;
    opening.start();
    ASSERT_TRUE(openPanel()) << "the panel never took the keyboard: " << errors();
    std::cout << "hot key to panel with the keyboard: " << opening.elapsed() << " ms (xdotool calls included)"
              << std::endl;

    // The typed name lists the application; Return starts it.
    ASSERT_TRUE(type(QStringLiteral("marker tool quo"), 30));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, kTimeoutMs))
        << "the application was not started: " << errors();
    // Starting it closes the panel; the keyboard leaves it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panelHasKeyboard(); }, kTimeoutMs)) << "the panel stayed open";

    // Open again and close with Escape: the front window has the keyboard again.
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == frontId; }, kTimeoutMs));
    ASSERT_TRUE(openPanel()) << "the panel did not open again";
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == frontId; }, kTimeoutMs))
        << "the front window did not get the keyboard back";

    // Open again; a click in the other program's window closes the panel.
    ASSERT_TRUE(openPanel()) << "the panel did not open again";
    ASSERT_TRUE(applicationShowsAWindow());
    // Below the panel (which stands 110 pixels below the top and is 635 high).
    const QPoint outside = front.mapToGlobal(QPoint(front.width() / 2, front.height() - 10));
    ASSERT_GT(outside.y(), 110 + 635) << "the front window lies under the panel";
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(outside.x()), QString::number(outside.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !applicationShowsAWindow(); }, kTimeoutMs)) << "a click elsewhere left the panel open";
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
    ASSERT_NO_FATAL_FAILURE(showInFront(front));
    const qulonglong frontId = front.winId();

    startApplication();
    ASSERT_TRUE(openPanel()) << "the panel never opened";
    ASSERT_TRUE(type(QStringLiteral("marker tool quo"), 30));
    // A click on the first row (below the search field and the tab bar) opens it.
    const auto panel = activeWindowFrame();
    ASSERT_TRUE(panel.has_value());
    const QPoint firstRow = panel->topLeft() + QPoint(300, 100 + 27);
    // The user clicks once the matches show: the row under the pointer reads one of them (on a
    // loaded machine the list catches up with the typing later).
    const auto rowReads = [&] {
        QImage row = QGuiApplication::primaryScreen()
                         ->grabWindow(0, panel->left() + 10, firstRow.y() - 14, panel->width() - 20, 28)
                         .toImage()
                         .convertToFormat(QImage::Format_Grayscale8);
        row = row.scaled(row.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QString text;
        for (const auto& observation : platform::TesseractTextRecognizer().recognize(row, {}))
            if (!observation.candidates.empty())
                text += observation.candidates.front().string + QLatin1Char(' ');
        return text.contains(QStringLiteral("Marker"), Qt::CaseInsensitive);
    };
    ASSERT_TRUE(QTest::qWaitFor(rowReads, kTimeoutMs)) << "no match showed under the pointer";
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(firstRow.x()), QString::number(firstRow.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(first) || QFile::exists(second); }, kTimeoutMs))
        << "the click opened nothing: " << errors();
    const bool quokkaFirst = QFile::exists(first);
    const QString expected = quokkaFirst ? second : first;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panelHasKeyboard(); }, kTimeoutMs)) << "the panel stayed open";

    // Again: Down moves the highlight to the second row, which Return opens. The clicked one now
    // ranks first (it was just used); the pointer goes out of the panel's way.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5")}));
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == frontId; }, kTimeoutMs));
    ASSERT_TRUE(openPanel()) << "the panel did not open again";
    ASSERT_TRUE(type(QStringLiteral("marker tool quo"), 30));
    ASSERT_TRUE(key(QStringLiteral("Down")));
    ASSERT_TRUE(key(QStringLiteral("Return")));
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
    ASSERT_NO_FATAL_FAILURE(showInFront(front));
    startApplication();

    // Made after the start: the home folder's index hears of it. The user searches until the
    // file shows: each try types the name and presses Return, which opens the file once it is
    // listed and does nothing before; Escape closes the panel for the next try.
    QFile made(home.filePath(QStringLiteral("zebraquokka-notes.txt")));
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("notes\n");
    made.close();

    QDeadlineTimer deadline(kTimeoutMs);
    bool opened = false;
    int tries = 0;
    while (!opened && !deadline.hasExpired()) {
        ++tries;
        ASSERT_TRUE(openPanel()) << "the panel never opened";
        ASSERT_TRUE(type(QStringLiteral("zebraquokka"), 30));
        ASSERT_TRUE(key(QStringLiteral("Return")));
        opened = QTest::qWaitFor([&] { return QFile::exists(marker); }, 1000);
        if (!opened && panelHasKeyboard()) {
            ASSERT_TRUE(key(QStringLiteral("Escape")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !panelHasKeyboard(); }, kTimeoutMs));
        }
    }
    EXPECT_TRUE(opened) << "the file was not found or not opened after " << tries << " tries: " << errors();
}

} // namespace
} // namespace vl::test
