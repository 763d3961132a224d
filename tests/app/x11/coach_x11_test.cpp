// The Shortcut Coach end to end, as a user meets it: the real program under openbox, with the
// accessibility switch on, watches a Qt and a GTK program whose File menu holds "New Window"
// (Ctrl+N). Choosing it with the mouse shows the hint at the top of the screen and keeps one
// event in the history file; a menu item without a shortcut shows nothing, and choosing the same
// item twice within a second makes one event. The panel's Hotkeys tab then lists the events, and
// typing "ctrl+n" (the keys as the rows show them) keeps them.
#include "app/x11/coach_hint.h"
#include "app/x11/desktop_test.h"
#include "common/test_support.h"
#include "platform/user_defaults.h"

#include "platform/vision/linux/tesseract_text_recognizer.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

namespace vl::test {
namespace {

class CoachX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBusWithAccessibility());
        // Quick Search too, with the Hotkeys tab shown (Settings › Quick Search) and first:
        // Super+Space, Ctrl+1 opens it.
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("keyboardShortcutter")},
                      [](platform::UserDefaults& defaults) {
                          defaults.set(QStringLiteral("showsHotkeysTab"), true);
                          defaults.set(QStringLiteral("quickSearchTabOrder"),
                                       QStringList{QStringLiteral("keyboardShortcutter"), QStringLiteral("search")});
                      });
        environment.insert(QStringLiteral("VL_LOG_PRIVATE"), QStringLiteral("1"));
    }
    void TearDown() override
    {
        stopProcess(probe);
        DesktopTest::TearDown();
    }

    QString eventsPath() const { return home.filePath(QStringLiteral("data/Vellumet/shortcut_coach/coaching-events.json")); }
    QJsonArray events() const
    {
        QFile file(eventsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        return document.isArray() ? document.array() : document.object().value(QStringLiteral("contents")).toArray();
    }

    void startProbe(const QString& program, const QStringList& arguments, const QProcessEnvironment& probeEnvironment)
    {
        probe.setProcessEnvironment(probeEnvironment);
        probe.start(program, arguments);
        ASSERT_TRUE(probe.waitForStarted(kTimeoutMs));
        const auto file = probeLine(QStringLiteral("menu File "));
        ASSERT_TRUE(file) << "the probe never showed: " << probeOutput.toStdString();
        fileTitle = *file;
    }
    // The point printed on the first line that begins with `prefix` (followed by "<x> <y>").
    std::optional<QPoint> probeLine(const QString& prefix, const QString& suffix = {})
    {
        std::optional<QPoint> found;
        const bool printed = QTest::qWaitFor(
            [&] {
                probeOutput += QString::fromUtf8(probe.readAllStandardOutput());
                for (const QString& line : probeOutput.mid(searchFrom).split(QLatin1Char('\n'))) {
                    if (!line.startsWith(prefix) || (!suffix.isEmpty() && !line.endsWith(suffix)))
                        continue;
                    const QStringList parts = line.mid(prefix.size()).split(QLatin1Char(' '));
                    if (parts.size() >= 2)
                        found = QPoint(parts[0].toInt(), parts[1].toInt());
                    return true;
                }
                return false;
            },
            kTimeoutMs);
        return printed ? found : std::nullopt;
    }
    bool probeRan(const QString& title, int times)
    {
        return QTest::qWaitFor(
            [&] {
                probeOutput += QString::fromUtf8(probe.readAllStandardOutput());
                return probeOutput.count(QStringLiteral("ran: ") + title + QLatin1Char('\n')) >= times;
            },
            kTimeoutMs);
    }
    bool pointer(const QStringList& steps) { return xdotoolOutput(steps).has_value(); }

    // How often the program has said that it read an open menu's items.
    qsizetype menuReads()
    {
        programOutput += QString::fromStdString(errors());
        return programOutput.count(QStringLiteral("menu read items="));
    }

    // File, then the item clicked quickly (the button held 30 ms), as a user in a hurry chooses
    // it. The click waits until the program has read the open menu, as it has by the time a
    // person's pointer reaches the item.
    void choose(const QString& item)
    {
        QPoint at;
        ASSERT_NO_FATAL_FAILURE(openFileMenu(item, at));
        ASSERT_NO_FATAL_FAILURE(pressItem(at));
    }
    // Clicks File and waits until the menu shows `item` (its point in `at`) and the program has
    // read the open menu. File is clicked once the item chosen before has run: on a loaded machine
    // a click on File while the menu before was still closing opened nothing.
    //
    // With the menu read, the program has also decided about the presses before the click on
    // File, and the events file holds every event they made: it reads the presses in order, keeps
    // a press's event (writes the file) on its main thread as soon as it has read the press, and
    // counts the menu as read only once the readings its main thread asked for after the click on
    // File have found the same items for a while.
    void openFileMenu(const QString& item, QPoint& at)
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                probeOutput += QString::fromUtf8(probe.readAllStandardOutput());
                return probeOutput.count(QStringLiteral("ran: ")) >= choices;
            },
            kTimeoutMs))
            << "the item chosen before never ran: " << probeOutput.toStdString();
        ++choices;
        const qsizetype readsBefore = menuReads();
        searchFrom = probeOutput.size();
        ASSERT_TRUE(pointer({QStringLiteral("mousemove"), QString::number(fileTitle.x()), QString::number(fileTitle.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
        const auto shown = probeLine(QStringLiteral("item "), QLatin1Char(' ') + item);
        ASSERT_TRUE(shown) << "the menu never opened: " << probeOutput.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return menuReads() > readsBefore; }, kTimeoutMs))
            << "the program never read the open menu: " << programOutput.toStdString();
        at = *shown;
    }
    // The item at `at` of the open menu pressed quickly.
    void pressItem(QPoint at)
    {
        lastItemPress.start();
        ASSERT_TRUE(pointer({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                             QStringLiteral("0.03"), QStringLiteral("mouseup"), QStringLiteral("1")}));
    }

    // The words in the window that has the keyboard (the panel), read back from a screenshot in
    // both polarities: dark text on the light list, light text on dark parts.
    QString panelText(const QString& screenshotName)
    {
        const auto frame = activeWindowFrame();
        if (!frame)
            return {};
        saveScreenArea(*frame, screenshotName);
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, frame->x(), frame->y(), frame->width(), frame->height())
                                .toImage()
                                .convertToFormat(QImage::Format_Grayscale8);
        QStringList words;
        for (const bool darkText : {true, false}) {
            QImage image = shot.scaled(shot.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            for (int y = 0; y < image.height(); ++y) {
                uchar* line = image.scanLine(y);
                for (int x = 0; x < image.width(); ++x)
                    line[x] = (darkText ? line[x] < 150 : line[x] > 150) ? 0 : 255;
            }
            for (const auto& observation : platform::TesseractTextRecognizer().recognize(image, {}))
                if (!observation.candidates.empty())
                    words << observation.candidates.front().string;
        }
        return words.join(QLatin1Char(' '));
    }

    // The Hotkeys tab lists the recorded events; typing the keys as the rows show them keeps them,
    // and a query that matches nothing says so.
    void checkHotkeysTab(const QString& name)
    {
        ASSERT_NO_FATAL_FAILURE(openTab(1));
        QString text;
        // The tab, its rows with the keys as the program shows them.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                text = panelText(QStringLiteral("coach_x11_hotkeys_") + name);
                return text.contains(QStringLiteral("Hotkeys")) && text.contains(QStringLiteral("New Window"));
            },
            kTimeoutMs))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Ctrl"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("No matching"))) << text.toStdString();

        ASSERT_TRUE(type(QStringLiteral("ctrl+n")));
        // The field shows the query (read as "ctri+n" as often as not); the rows show "Ctrl-N".
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                text = panelText(QStringLiteral("coach_x11_hotkeys_ctrl_n_") + name);
                return text.contains(QStringLiteral("+n")) && text.contains(QStringLiteral("New Window"));
            },
            kTimeoutMs))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("No matching"))) << text.toStdString();

        ASSERT_TRUE(type(QStringLiteral("q")));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                text = panelText(QStringLiteral("coach_x11_hotkeys_no_match_") + name);
                return text.contains(QStringLiteral("No matching hotkeys"));
            },
            kTimeoutMs))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("New Window"))) << text.toStdString();
        key(QStringLiteral("Escape"));
    }

    void runProbe(const QString& name, const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& probeEnvironment)
    {
        startApplication();
        startProbe(program, arguments, probeEnvironment);

        choose(QStringLiteral("New Window"));
        ASSERT_TRUE(probeRan(QStringLiteral("New Window"), 1)) << probeOutput.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return events().size() == 1; }, kTimeoutMs))
            << "no event was recorded: " << errors();
        const QJsonObject event = events().first().toObject();
        EXPECT_EQ(event.value(QStringLiteral("actionTitle")).toString(), QStringLiteral("New Window"));
        EXPECT_EQ(event.value(QStringLiteral("shortcut")).toString(), QStringLiteral("⌘N"));
        EXPECT_EQ(event.value(QStringLiteral("shortcutProvenance")).toObject().keys(), QStringList{"liveAX"});
        const QString application = event.value(QStringLiteral("applicationName")).toString();
        EXPECT_FALSE(application.isEmpty());
        EXPECT_NE(application, QStringLiteral("Current app"));
        // The hint: the action and the keys as the program shows them.
        QString hint;
        EXPECT_TRUE(coachHintShows(QStringLiteral("New Window"), QStringLiteral("coach_hint_") + name, &hint))
            << hint.toStdString();
        // The program says what it showed (the test lets it name private values); its error
        // output is read as the event loop turns, so it is waited for.
        const std::string shown = "hint shown action=New Window application=" + application.toStdString() + " keys=Ctrl+N";
        std::string said = programOutput.toStdString();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                said += errors();
                return said.find(shown) != std::string::npos;
            },
            kTimeoutMs))
            << said;

        // A menu item without a shortcut: nothing. The program has decided about its press once it
        // has read the menu the next click on File opens.
        choose(QStringLiteral("Recent"));
        ASSERT_TRUE(probeRan(QStringLiteral("Recent"), 1));
        QPoint at;
        ASSERT_NO_FATAL_FAILURE(openFileMenu(QStringLiteral("New Window"), at));
        EXPECT_EQ(events().size(), 1) << errors();

        // The same item twice within a second: one more event, not two. Each choice waits for the
        // program to read the open menu, which on a loaded machine can put the presses more than a
        // second apart: then each is an event of its own.
        ASSERT_NO_FATAL_FAILURE(pressItem(at));
        const QElapsedTimer firstPress = lastItemPress;
        choose(QStringLiteral("New Window"));
        const qint64 apart = firstPress.msecsTo(lastItemPress);
        ASSERT_TRUE(probeRan(QStringLiteral("New Window"), 3)) << probeOutput.toStdString();
        // Two choices more than a second apart make two events; less, one. In between the program's
        // reading of the press times may fall either side of the second.
        const qsizetype made = apart > 1100 ? 2 : 1;
        EXPECT_TRUE(QTest::qWaitFor([&] { return events().size() >= 1 + made; }, kTimeoutMs))
            << "presses " << apart << " ms apart; " << errors();
        // ...and no more than that: the program has decided about the second press once it has
        // read the menu the next click opens (Recent, which makes no event of its own).
        ASSERT_NO_FATAL_FAILURE(openFileMenu(QStringLiteral("Recent"), at));
        if (apart < 900 || apart > 1100) {
            EXPECT_EQ(events().size(), 1 + made) << "presses " << apart << " ms apart; " << errors();
        }
        ASSERT_NO_FATAL_FAILURE(pressItem(at));
        ASSERT_TRUE(probeRan(QStringLiteral("Recent"), 2)) << probeOutput.toStdString();

        checkHotkeysTab(name);
    }

    QProcess probe;
    QString probeOutput;
    // What the program wrote to its error output, as read so far.
    QString programOutput;
    // Where the next look for a line starts in the output.
    qsizetype searchFrom = 0;
    // Items chosen through the menu so far.
    qsizetype choices = 0;
    QPoint fileTitle;
    // When the last choice pressed its item.
    QElapsedTimer lastItemPress;
};

TEST_F(CoachX11Test, QtMenuItemChosenWithTheMouseIsCoached)
{
    runProbe(QStringLiteral("qt"), QStringLiteral(VL_MENU_WINDOW), {QStringLiteral("Menu Probe")}, environment);
}

TEST_F(CoachX11Test, GtkMenuItemChosenWithTheMouseIsCoached)
{
    QProcessEnvironment probeEnvironment = environment;
    probeEnvironment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
    // Debian's own interpreter, the one python3-gi belongs to.
    runProbe(QStringLiteral("gtk"), QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(VL_GTK_MENU_WINDOW), QStringLiteral("GTK Menu Probe")}, probeEnvironment);
}

} // namespace
} // namespace vl::test
