// The Shortcut Coach with a real Chromium, as a user meets it: the real program under openbox,
// with the accessibility switch on, and Chromium showing two pages. The user clicks into the page,
// then clicks the second tab: the hint at the top of the screen says Select Tab 2 with Ctrl 2.
// Then the new-tab button: New Tab with Ctrl T. The events file keeps both, with the shortcuts
// Chromium uses by default on Linux (it shows none for them in its menus). Every click is one a
// mouse makes, the button up within milliseconds.
#include "app/x11/coach_hint.h"
#include "app/x11/desktop_test.h"

#include "common/test_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <unistd.h>

namespace vl::test {
namespace {

const QString kChromium = QStringLiteral("/usr/bin/chromium");

class CoachChromiumX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBusWithAccessibility());
        writeSettings({QStringLiteral("keyboardShortcutter")});
        environment.insert(QStringLiteral("VL_LOG_PRIVATE"), QStringLiteral("1"));
        // The program says when it has read a press and a release in the browser (and when a
        // click went unconfirmed): the test waits for that.
        environment.insert(QStringLiteral("VL_LOG_DEBUG"), QStringLiteral("1"));
        // The desktop entry Debian's package installs, as the program finds it in the test's home.
        const QString applications = home.filePath(QStringLiteral("data/applications"));
        QDir().mkpath(applications);
        QFile entry(applications + QStringLiteral("/chromium.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Chromium\nExec=/usr/bin/chromium %U\n");
    }
    void TearDown() override
    {
        stopProcess(browser);
        DesktopTest::TearDown();
    }

    QJsonArray events() const
    {
        QFile file(home.filePath(QStringLiteral("data/Vellumet/shortcut_coach/coaching-events.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        return document.isArray() ? document.array() : document.object().value(QStringLiteral("contents")).toArray();
    }

    void startBrowser()
    {
        QProcessEnvironment browserEnvironment = environment;
        // Chromium's own folders and caches stay in the test's home.
        browserEnvironment.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        browser.setProcessEnvironment(browserEnvironment);
        browser.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{QStringLiteral("--disable-gpu"),
                              QStringLiteral("--disable-quic"),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--no-default-browser-check"),
                              QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"),
                              // No keyring: its unlock prompt would take the keyboard.
                              QStringLiteral("--password-store=basic"),
                              // The pages' own content is no business of the coach's.
                              QStringLiteral("--disable-renderer-accessibility"),
                              QStringLiteral("--user-data-dir=") + home.filePath(QStringLiteral("chromium")),
                              // Below the top of the screen, where the hint shows.
                              QStringLiteral("--window-position=0,200"),
                              QStringLiteral("--window-size=1000,700"),
                              QStringLiteral("data:text/html,<title>First</title><p>first page"),
                              QStringLiteral("data:text/html,<title>Second</title><p>second page")};
        if (::geteuid() == 0)
            arguments.prepend(QStringLiteral("--no-sandbox"));
        browser.start(kChromium, arguments);
        ASSERT_TRUE(browser.waitForStarted(kTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([] { return visibleWindowNamed(QStringLiteral("First - Chromium")).has_value(); },
                                    kTimeoutMs))
            << "Chromium never showed its window: " << browser.readAll().toStdString();
    }

    // Where Chromium's tabs and new-tab button are, by its own accessibility tree as the
    // program's backend reads it (the capture tool reads only what finds them). Each reading may
    // take until `deadline`: one cut short leaves its questions queued in the browser, in front
    // of the next reading's.
    struct Layout {
        QList<QRect> tabs;
        QRect newTab;
    };
    std::optional<Layout> layout(const QDeadlineTimer& deadline)
    {
        const QString path = home.filePath(QStringLiteral("layout.json"));
        QFile::remove(path);
        QProcess capture;
        capture.setProcessEnvironment(environment);
        capture.start(QStringLiteral(VL_CHROMIUM_TREE_CAPTURE),
                      {QString::number(browser.processId()), path, QStringLiteral("--tab-strip")});
        QElapsedTimer took;
        took.start();
        const bool finished = capture.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 1)));
        // Its last line says how far it went; the lines before are the backend's own.
        const QByteArray said = capture.readAllStandardError().trimmed();
        captures += said.mid(said.lastIndexOf('\n') + 1).toStdString() + (finished ? "" : " (cut short)") + " after "
                    + std::to_string(took.elapsed()) + " ms\n";
        if (!finished) {
            stopProcess(capture);
            return std::nullopt;
        }
        QFile file(path);
        if (capture.exitCode() != 0 || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const auto frame = [](const QJsonValue& value) {
            const QJsonArray f = value.toArray();
            return f.size() == 4 ? QRect(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt()) : QRect();
        };
        const QJsonObject places = QJsonDocument::fromJson(file.readAll()).object();
        Layout found;
        for (const QJsonValue tab : places.value(QStringLiteral("tabs")).toArray())
            found.tabs.append(frame(tab));
        found.newTab = frame(places.value(QStringLiteral("newTab")));
        if (found.tabs.size() < 2 || found.newTab.isEmpty()) {
            captures += "  it found " + std::to_string(found.tabs.size()) + " tabs"
                        + (found.newTab.isEmpty() ? " and no new-tab button\n" : "\n");
            return std::nullopt;
        }
        return found;
    }
    // Waits until a reading finds the tab strip and the new-tab button.
    bool waitForLayout(std::optional<Layout>* places)
    {
        const QDeadlineTimer deadline(kTimeoutMs * 4);
        captures.clear();
        return QTest::qWaitFor([&] { return (*places = layout(deadline)).has_value(); }, kTimeoutMs * 4);
    }

    // How many lines the program has said that hold `line`.
    qsizetype saidCount(const std::string& line)
    {
        said += errors();
        qsizetype found = 0;
        for (std::size_t from = said.find(line); from != std::string::npos; from = said.find(line, from + 1))
            ++found;
        return found;
    }

    // A click as a user's mouse makes one: the button goes down and comes up at once (xdotool holds
    // it 12 ms). Chromium acts on it before the program can ask what was under the pointer: it
    // selects a pressed tab as the button goes down, and adds a new tab where the new-tab button
    // was as it comes up. Waits until the program has read the release.
    void click(const QPoint& at)
    {
        const qsizetype releases = saidCount("release read click=");
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                   QStringLiteral("click"), QStringLiteral("1")}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return saidCount("release read click=") > releases; }, kTimeoutMs))
            << "the program never read the release: " << said;
    }

    // Waits for the event count, then checks the newest event and the hint that showed it.
    void expectCoached(qsizetype count, const QString& action, const QString& glyphs, const QString& keys,
                       const QString& screenshotName)
    {
        const bool recorded = QTest::qWaitFor([&] { return events().size() == count; }, kTimeoutMs);
        said += errors();
        ASSERT_TRUE(recorded) << "expected " << count << " events, the file holds " << events().size() << ": " << said;
        const QJsonObject event = events().first().toObject();
        EXPECT_EQ(event.value(QStringLiteral("actionTitle")).toString(), action);
        EXPECT_EQ(event.value(QStringLiteral("applicationName")).toString(), QStringLiteral("Chromium"));
        EXPECT_EQ(event.value(QStringLiteral("shortcut")).toString(), glyphs);
        // Chromium shows no shortcut for its tab commands: the characterised defaults, for the
        // version Debian's package reports (the accessibility interface says "1.0").
        const QJsonObject provenance =
            event.value(QStringLiteral("shortcutProvenance")).toObject().value(QStringLiteral("characterizedDefault")).toObject();
        EXPECT_EQ(provenance.value(QStringLiteral("adapterID")).toString(), QStringLiteral("chromium-linux-tab-defaults"))
            << QJsonDocument(event).toJson().toStdString();
        EXPECT_EQ(provenance.value(QStringLiteral("compatibleApplicationVersion")).toString(),
                  QStringLiteral("156.0.8078.149"));
        EXPECT_FALSE(event.contains(QStringLiteral("rawShortcutEvidence")));
        // The hint at the top of the screen reads it ...
        QString hint;
        EXPECT_TRUE(coachHintShows(action, screenshotName, &hint)) << hint.toStdString();
        // ... and the program says what it showed (the test lets it name private values).
        const std::string line = QString(QStringLiteral("hint shown action=") + action
                                         + QStringLiteral(" application=Chromium keys=") + keys)
                                     .toStdString();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                said += errors();
                return said.find(line) != std::string::npos;
            },
            kTimeoutMs))
            << said;
    }

    QProcess browser;
    std::string said;
    // What each reading of the tab strip said, since the wait for it began.
    std::string captures;
};

TEST_F(CoachChromiumX11Test, SecondTabAndNewTabButtonClickedWithTheMouseAreCoached)
{
    VL_REQUIRE_PACKAGE(QFile::exists(kChromium), "chromium", "Chromium");
    QElapsedTimer timer;
    timer.start();
    startApplication();
    startBrowser();
    std::optional<Layout> places;
    // Chromium builds its accessibility tree once asked, and each reading walks it: on two cores
    // beside a build and three other desktop tests the tab strip was there after 1, 16 and 34 s.
    ASSERT_TRUE(waitForLayout(&places)) << "no tab strip in Chromium's accessibility tree: " << captures;

    // Into the first page, as a user starts: the coach reads the tab strip from there on.
    click(QPoint(places->tabs.first().center().x(), places->tabs.first().bottom() + 200));
    EXPECT_EQ(saidCount("press read browser=yes candidate=no"), 1) << said;
    EXPECT_EQ(saidCount("release read click=no"), 1) << said;
    EXPECT_EQ(events().size(), 0);

    click(places->tabs.at(1).center());
    EXPECT_EQ(saidCount("release read click=yes"), 1) << said;
    expectCoached(1, QStringLiteral("Select Tab 2"), QStringLiteral("⌘2"), QStringLiteral("Ctrl+2"),
                  QStringLiteral("coach_chromium_select_tab"));
    ASSERT_TRUE(QTest::qWaitFor([] { return visibleWindowNamed(QStringLiteral("Second - Chromium")).has_value(); },
                                kTimeoutMs));

    // Where the new-tab button is with the second tab chosen, read once Chromium has answered
    // for its tab strip and the button again: right after the switch its answers came seconds
    // late on a loaded machine.
    ASSERT_TRUE(waitForLayout(&places)) << "no tab strip in Chromium's accessibility tree after the switch: "
                                        << captures;
    click(places->newTab.center());
    EXPECT_EQ(saidCount("release read click=yes"), 2) << said;
    expectCoached(2, QStringLiteral("New Tab"), QStringLiteral("⌘T"), QStringLiteral("Ctrl+T"),
                  QStringLiteral("coach_chromium_new_tab"));
    const QJsonArray all = events();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(1).toObject().value(QStringLiteral("actionTitle")).toString(), QStringLiteral("Select Tab 2"));
    std::fprintf(stderr, "coach chromium: %lld ms; the tab strip read after the switch:\n%s",
                 static_cast<long long>(timer.elapsed()), captures.c_str());
}

} // namespace
} // namespace vl::test
