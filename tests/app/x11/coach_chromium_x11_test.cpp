// The Shortcut Coach with a real Chromium, as a user meets it: the real program under openbox,
// with the accessibility switch on, and Chromium showing two pages. The user clicks into the page,
// then clicks the second tab: the hint at the top of the screen says Select Tab 2 with Ctrl 2.
// Then the new-tab button: New Tab with Ctrl T. The events file keeps both, with the shortcuts
// Chromium uses by default on Linux (it shows none for them in its menus). Every click is one a
// mouse makes, the button up within milliseconds.
#include "app/x11/coach_hint.h"
#include "app/x11/desktop_test.h"

#include "common/test_support.h"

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
    // program's backend reads it (the capture tool writes it down).
    struct Layout {
        QList<QRect> tabs;
        QRect newTab;
    };
    std::optional<Layout> layout()
    {
        const QString path = home.filePath(QStringLiteral("layout.json"));
        QProcess capture;
        capture.setProcessEnvironment(environment);
        capture.start(QStringLiteral(VL_CHROMIUM_TREE_CAPTURE), {QString::number(browser.processId()), path});
        if (!capture.waitForFinished(kTimeoutMs) || capture.exitCode() != 0)
            return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        Layout found;
        std::function<void(const QJsonObject&)> visit = [&](const QJsonObject& node) {
            const QJsonArray f = node.value(QStringLiteral("frame")).toArray();
            const QRect frame = f.size() == 4 ? QRect(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt()) : QRect();
            const QString role = node.value(QStringLiteral("role")).toString();
            if (role == QStringLiteral("AXRadioButton") && !frame.isEmpty())
                found.tabs.append(frame);
            if (role == QStringLiteral("AXButton") && node.value(QStringLiteral("title")).toString() == QStringLiteral("New Tab")
                && !frame.isEmpty())
                found.newTab = frame;
            for (const QJsonValue child : node.value(QStringLiteral("children")).toArray())
                visit(child.toObject());
        };
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        const QString focused = document.object().value(QStringLiteral("focusedWindow")).toString();
        for (const QJsonValue window : document.object().value(QStringLiteral("windows")).toArray()) {
            if (window.toObject().value(QStringLiteral("token")).toString() == focused)
                visit(window.toObject());
        }
        if (found.tabs.size() < 2 || found.newTab.isEmpty())
            return std::nullopt;
        return found;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return (places = layout()).has_value(); }, kTimeoutMs * 4))
        << "no tab strip in Chromium's accessibility tree";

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
    // for its whole tab strip again: right after the switch its answers came seconds late on a
    // loaded machine, later than a click may be held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (places = layout()).has_value(); }, kTimeoutMs * 4))
        << "no tab strip in Chromium's accessibility tree after the switch";
    click(places->newTab.center());
    EXPECT_EQ(saidCount("release read click=yes"), 2) << said;
    expectCoached(2, QStringLiteral("New Tab"), QStringLiteral("⌘T"), QStringLiteral("Ctrl+T"),
                  QStringLiteral("coach_chromium_new_tab"));
    const QJsonArray all = events();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(1).toObject().value(QStringLiteral("actionTitle")).toString(), QStringLiteral("Select Tab 2"));
    std::fprintf(stderr, "coach chromium: %lld ms\n", static_cast<long long>(timer.elapsed()));
}

} // namespace
} // namespace vl::test
