// The browser parts of the coach over trees captured from Debian 12's Chromium 156 under Xvfb,
// openbox and a private bus with the accessibility switch on (tests/fixtures/coach/, made with
// tests/helpers/chromium_tree_capture.cpp). The captures of one browser session are laid one after
// another over one simulated tree, matched by the tokens the program's AT-SPI backend gave, so a
// tab keeps its token from the press to the state after the click as it did in Chromium.
#include "capabilities/coach/detection/chrome/chrome_click_detector.h"
#include "capabilities/coach/detection/chrome/system_chrome_runtime_state_reader.h"

#include "common/test_support.h"
#include "core/shortcut_display.h"
#include "foundation/accessibility_snapshotter.h"
#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/simulated_accessibility.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vl::coach {
namespace {

using foundation::AccessibilitySnapshot;
using platform::AccessibilityElement;
namespace axAttribute = platform::axAttribute;

// Above the highest process id Linux ever gives (4,194,304): never this test program's own, which the
// client refuses to ask.
constexpr qint32 kChromiumPid = 5004242;
const QDateTime kClickTime = QDateTime(QDate(2026, 12, 15), QTime(5, 30), Qt::UTC);

// One Chromium session as its captures show it, one capture at a time.
class CapturedChromium {
public:
    CapturedChromium() { m_application = m_sim->addApplication(kChromiumPid, QStringLiteral("Chromium")); }

    // Lays the capture over the tree: known tokens keep their element, new ones are added, and
    // every element's children become those of the capture.
    QJsonObject show(const QString& name)
    {
        m_capture = QJsonDocument::fromJson(test::readFixture(QStringLiteral("coach/") + name)).object();
        EXPECT_FALSE(m_capture.isEmpty()) << name.toStdString();
        m_elements.insert(m_capture.value(QStringLiteral("application")).toObject().value(QStringLiteral("token")).toString(),
                          m_application);
        platform::AccessibilityElementList windows;
        for (const QJsonValue window : m_capture.value(QStringLiteral("windows")).toArray())
            windows.push_back(lay(window.toObject(), m_application));
        m_sim->setAttribute(m_application, axAttribute::children, windows);
        // Hit elements no parent lists (a tab's label): below their parent, but not among its
        // children, as Chromium shows them. Listed from the hit upwards.
        const QJsonArray unlisted = m_capture.value(QStringLiteral("unlisted")).toArray();
        for (qsizetype i = unlisted.size() - 1; i >= 0; --i) {
            const QJsonObject node = unlisted.at(i).toObject();
            lay(node, m_elements.value(node.value(QStringLiteral("parent")).toString()));
        }
        const QString focused = m_capture.value(QStringLiteral("focusedWindow")).toString();
        if (m_elements.contains(focused))
            m_sim->setAttribute(m_application, axAttribute::focusedWindow, m_elements.value(focused));
        else
            m_sim->hideAttribute(m_application, axAttribute::focusedWindow);
        if (!m_capture.value(QStringLiteral("menuBar")).toBool())
            m_sim->hideAttribute(m_application, axAttribute::menuBar);
        return m_capture;
    }

    // The element the backend found at the capture's `index`th recorded point.
    AccessibilityElement hit(int index) const
    {
        const QJsonArray hits = m_capture.value(QStringLiteral("hits")).toArray();
        const QString token = hits.at(index).toObject().value(QStringLiteral("path")).toArray().first().toString();
        EXPECT_TRUE(m_elements.contains(token)) << "hit " << index << " is not in the capture";
        return m_elements.value(token);
    }
    QPointF hitPoint(int index) const
    {
        const QJsonArray point =
            m_capture.value(QStringLiteral("hits")).toArray().at(index).toObject().value(QStringLiteral("point")).toArray();
        return {point.at(0).toDouble(), point.at(1).toDouble()};
    }
    AccessibilityElement element(const QString& token) const { return m_elements.value(token); }
    // The Debian package version and the toolkit version AT-SPI reported, as the captures recorded them.
    static QString recorded(const QString& key)
    {
        return QJsonDocument::fromJson(test::readFixture(QStringLiteral("coach/chromium156_two_tabs.json")))
            .object()
            .value(key)
            .toString();
    }
    static QString packageVersion() { return recorded(QStringLiteral("packageVersion")); }
    static QString toolkitVersion() { return recorded(QStringLiteral("toolkitVersion")); }
    // The token the element recorded with `token` has in the simulation.
    QString simulated(const QString& token) const { return m_elements.value(token).token(); }

    foundation::AccessibilityClient client() const { return foundation::AccessibilityClient(m_sim, 0.25f, false); }

    // The press snapshot of a recorded hit, the browser named as the program's directory names it.
    std::optional<AccessibilitySnapshot> snapshot(int index, std::optional<QString> version) const
    {
        return snapshotOf(hit(index), version);
    }
    std::optional<AccessibilitySnapshot> snapshotOf(const AccessibilityElement& element, std::optional<QString> version) const
    {
        foundation::AccessibilitySnapshotter snapshotter(client(), [version](qint32) {
            return std::optional(foundation::SnapshotApplication{QStringLiteral("chromium"), version, QStringLiteral("Chromium")});
        });
        return snapshotter.snapshot(element);
    }

private:
    AccessibilityElement lay(const QJsonObject& node, const AccessibilityElement& parent)
    {
        const QString token = node.value(QStringLiteral("token")).toString();
        AccessibilityElement element = m_elements.value(token);
        if (element.isNull()) {
            element = m_sim->addElement(parent, node.value(QStringLiteral("role")).toString());
            m_elements.insert(token, element);
        }
        for (const auto& [key, attribute] : {std::pair("subrole", axAttribute::subrole), std::pair("title", axAttribute::title),
                                             std::pair("description", axAttribute::description),
                                             std::pair("identifier", axAttribute::identifier)}) {
            const QJsonValue value = node.value(QLatin1String(key));
            if (value.isString())
                m_sim->setAttribute(element, attribute, value.toString());
            else
                m_sim->hideAttribute(element, attribute);
        }
        const QJsonValue value = node.value(QStringLiteral("value"));
        if (value.isString())
            m_sim->setAttribute(element, axAttribute::value, value.toString());
        else if (value.isDouble())
            m_sim->setAttribute(element, axAttribute::value, qint64(value.toDouble()));
        else
            m_sim->hideAttribute(element, axAttribute::value);
        for (const auto& [key, attribute] : {std::pair("selected", axAttribute::selected), std::pair("enabled", axAttribute::enabled)}) {
            const QJsonValue flag = node.value(QLatin1String(key));
            if (flag.isBool())
                m_sim->setAttribute(element, attribute, flag.toBool());
            else
                m_sim->hideAttribute(element, attribute);
        }
        const QJsonArray frame = node.value(QStringLiteral("frame")).toArray();
        if (frame.size() == 4)
            m_sim->setFrame(element, QRectF(frame[0].toDouble(), frame[1].toDouble(), frame[2].toDouble(), frame[3].toDouble()));
        QStringList actions;
        for (const QJsonValue action : node.value(QStringLiteral("actions")).toArray())
            actions << action.toString();
        m_sim->setActions(element, actions);
        const QJsonObject shortcut = node.value(QStringLiteral("menuShortcut")).toObject();
        if (shortcut.contains(QStringLiteral("commandCharacter")))
            m_sim->setAttribute(element, axAttribute::menuItemCmdChar, shortcut.value(QStringLiteral("commandCharacter")).toString());
        if (shortcut.contains(QStringLiteral("modifiers")))
            m_sim->setAttribute(element, axAttribute::menuItemCmdModifiers,
                                qint64(shortcut.value(QStringLiteral("modifiers")).toDouble()));
        platform::AccessibilityElementList children;
        for (const QJsonValue child : node.value(QStringLiteral("children")).toArray())
            children.push_back(lay(child.toObject(), element));
        m_sim->setAttribute(element, axAttribute::children, children);
        return element;
    }

    std::shared_ptr<platform::SimulatedAccessibility> m_sim = std::make_shared<platform::SimulatedAccessibility>();
    AccessibilityElement m_application;
    QHash<QString, AccessibilityElement> m_elements;
    QJsonObject m_capture;
};

// The upstream version of a Debian package version ("156.0.8078.149" of "156.0.8078.149-1~deb12u1").
QString upstream(const QString& packageVersion)
{
    return packageVersion.section(u'-', 0, 0);
}

// The token of the first node of the capture with this role whose title begins with `title`.
QString tokenOf(const QJsonObject& capture, const QString& role, const QString& title)
{
    QString found;
    std::function<void(const QJsonObject&)> visit = [&](const QJsonObject& node) {
        if (found.isEmpty() && node.value(QStringLiteral("role")).toString() == role
            && node.value(QStringLiteral("title")).toString().startsWith(title))
            found = node.value(QStringLiteral("token")).toString();
        for (const QJsonValue child : node.value(QStringLiteral("children")).toArray())
            visit(child.toObject());
    };
    for (const QJsonValue window : capture.value(QStringLiteral("windows")).toArray())
        visit(window.toObject());
    return found;
}

class ChromeCapturedTreeTest : public testing::Test {
protected:
    SystemChromeRuntimeStateReader reader(std::optional<QString> version)
    {
        return SystemChromeRuntimeStateReader(chromium.client(), [version](qint32) { return version; });
    }

    CapturedChromium chromium;
};

TEST_F(ChromeCapturedTreeTest, TheTabStripHoldsTheTabsThatShowAndNoMenuShortcuts)
{
    const QJsonObject capture = chromium.show(QStringLiteral("chromium156_two_tabs.json"));
    auto read = reader(upstream(CapturedChromium::packageVersion()));
    const ChromeRuntimeState state = read.read(kChromiumPid, ChromeRuntimeRequirement::tabs);
    ASSERT_TRUE(state.tabs);
    // The horizontal strip's tab list; the vertical strip's, which has no size and no tabs, is
    // passed over.
    EXPECT_EQ(state.tabs->containerToken, chromium.simulated(tokenOf(capture, QStringLiteral("AXTabGroup"), QString())));
    ASSERT_EQ(state.tabs->tabs.size(), 2u);
    // Chromium names a tab after its page, with its memory use while a hover card showed it.
    EXPECT_TRUE(state.tabs->tabs[0].title.value_or(QString()).startsWith(QStringLiteral("First")));
    EXPECT_EQ(state.tabs->tabs[1].title, QStringLiteral("Second"));
    EXPECT_EQ(state.tabs->tabs[0].selected, true);
    // A background tab says nothing of being selected (it is not even selectable until shown).
    EXPECT_NE(state.tabs->tabs[1].selected, true);
    // Chromium has no menu bar: no tab command shows a shortcut.
    EXPECT_EQ(state.tabShortcuts, ChromeTabShortcutState::unavailable());
    EXPECT_EQ(state.applicationVersion, QStringLiteral("156.0.8078.149"));
    EXPECT_FALSE(state.tabs->previousSelection); // the first reading of this strip
}

shortcuts::PointerSample at(shortcuts::PointerSample::Phase phase, QPointF point, double time)
{
    return shortcuts::PointerSample{phase, point, {}, time};
}

// One click as the coach's detector follows it: the press with its snapshot and the browser
// state read then, the release over the same element, and the state after the click.
struct ClickOverCaptures {
    CapturedChromium& chromium;
    SystemChromeRuntimeStateReader& reader;
    std::optional<QString> version;
    ChromeClickDetector detector;

    ChromeClickOutcome press(int hit)
    {
        const auto snapshot = chromium.snapshot(hit, version);
        const ChromeRuntimeState runtime = reader.read(kChromiumPid, ChromeRuntimeRequirement::tabs);
        const QPointF point = chromium.hitPoint(hit);
        const ChromeClickOutcome down = detector.down(at(shortcuts::PointerSample::Phase::down, point, 10.0), snapshot, runtime);
        if (down != ChromeClickOutcome::pending())
            return down;
        return detector.up(at(shortcuts::PointerSample::Phase::up, point, 10.1), snapshot);
    }
    ChromeClickOutcome after(const QString& capture)
    {
        chromium.show(capture);
        const ChromeRuntimeState post = reader.read(kChromiumPid, ChromeRuntimeRequirement::tabs);
        return detector.postObservation(ApplicationProcessIdentity{kChromiumPid, QStringLiteral("chromium")}, post, 10.3,
                                        kClickTime);
    }
};

void expectDefaultEvent(const ChromeClickOutcome& outcome, const QString& action, const QString& glyphs, const QString& keys)
{
    ASSERT_EQ(outcome.kind, ChromeClickOutcome::Kind::event);
    const shortcuts::CoachingEvent& event = *outcome.event;
    EXPECT_EQ(event.applicationName, QStringLiteral("Chromium"));
    EXPECT_EQ(event.actionTitle, action);
    EXPECT_EQ(event.shortcut, glyphs);
    EXPECT_EQ(core::ShortcutDisplay::text(event.shortcut, core::ShortcutScope::inWindow), keys);
    EXPECT_FALSE(event.rawShortcutEvidence);
    EXPECT_EQ(event.shortcutProvenance, shortcuts::ShortcutProvenance(shortcuts::CharacterizedDefaultProvenance{
                                            QStringLiteral("chromium-linux-tab-defaults"), QStringLiteral("156.0.8078.149")}));
}

TEST_F(ChromeCapturedTreeTest, VersionsComeFromThePackageNotFromTheAccessibilityInterface)
{
    chromium.show(QStringLiteral("chromium156_two_tabs.json"));
    EXPECT_EQ(CapturedChromium::toolkitVersion(), QStringLiteral("1.0"));
    const QString package = upstream(CapturedChromium::packageVersion());
    EXPECT_EQ(package, QStringLiteral("156.0.8078.149"));
    struct Case {
        std::optional<QString> press, before, after;
        bool matches;
    };
    const Case cases[] = {
        {package, package, package, true},
        {QStringLiteral("1.0"), QStringLiteral("1.0"), QStringLiteral("1.0"), false}, // what AT-SPI says
        {package, package, QStringLiteral("157.0.8100.1"), false},                    // updated in between
        {package, package, std::nullopt, false},
        {QStringLiteral("199.0.1.2"), QStringLiteral("199.0.1.2"), QStringLiteral("199.0.9.9"), true},
        {QStringLiteral("119.0.1"), QStringLiteral("119.0.1"), QStringLiteral("119.0.1"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChromeActionAdapter::matchesCharacterizedVersion(c.press, c.before, c.after), c.matches)
            << c.press.value_or("none").toStdString() << " " << c.after.value_or("none").toStdString();
}

TEST_F(ChromeCapturedTreeTest, ClickingTheSecondTabIsSelectTabTwoWithTheDefaultShortcut)
{
    auto read = reader(upstream(CapturedChromium::packageVersion()));
    ClickOverCaptures click{chromium, read, upstream(CapturedChromium::packageVersion()), {}};
    // An earlier press in the page read the strip with the first tab selected.
    const QString first = chromium.simulated(tokenOf(chromium.show(QStringLiteral("chromium156_two_tabs.json")),
                                                     QStringLiteral("AXRadioButton"), QStringLiteral("First")));
    read.read(kChromiumPid, ChromeRuntimeRequirement::tabs);
    // Chromium selects the tab as the button goes down: the coach sees it selected already.
    const QJsonObject pressed = chromium.show(QStringLiteral("chromium156_second_pressed.json"));
    const QString second = chromium.simulated(tokenOf(pressed, QStringLiteral("AXRadioButton"), QStringLiteral("Second")));
    EXPECT_EQ(chromium.snapshot(0, std::nullopt)->ancestors.front().selected, true);
    ASSERT_EQ(click.press(0), ChromeClickOutcome::pending());
    ASSERT_TRUE(click.detector.correlator.candidate);
    EXPECT_EQ(click.detector.correlator.candidate->kind, ManualActionKind::selectTab(second, 2, 2));
    EXPECT_EQ(click.detector.correlator.candidate->preRuntime.tabs->previousSelection, first);
    EXPECT_TRUE(click.detector.needsPostObservation);
    expectDefaultEvent(click.after(QStringLiteral("chromium156_second_selected.json")), QStringLiteral("Select Tab 2"),
                       QStringLiteral("⌘2"), QStringLiteral("Ctrl+2"));
}

TEST_F(ChromeCapturedTreeTest, APressOnATabThatWasSelectedOrNeverSeenStartsNothing)
{
    // The first reading of a strip cannot tell a press that selected the tab from one on the
    // tab that was selected already: nothing.
    auto fresh = reader(upstream(CapturedChromium::packageVersion()));
    ClickOverCaptures first{chromium, fresh, upstream(CapturedChromium::packageVersion()), {}};
    chromium.show(QStringLiteral("chromium156_second_pressed.json"));
    EXPECT_EQ(first.press(0), ChromeClickOutcome::suppressed(ChromeClickSuppression::unrecognizedAction));
    // The second tab pressed again while it is selected: nothing either.
    auto read = reader(upstream(CapturedChromium::packageVersion()));
    ClickOverCaptures again{chromium, read, upstream(CapturedChromium::packageVersion()), {}};
    read.read(kChromiumPid, ChromeRuntimeRequirement::tabs);
    EXPECT_EQ(again.press(0), ChromeClickOutcome::suppressed(ChromeClickSuppression::unrecognizedAction));
}

TEST_F(ChromeCapturedTreeTest, TheVersionAtSpiReportsGivesNoDefaultShortcut)
{
    auto read = reader(CapturedChromium::toolkitVersion());
    ClickOverCaptures click{chromium, read, CapturedChromium::toolkitVersion(), {}};
    chromium.show(QStringLiteral("chromium156_two_tabs.json"));
    read.read(kChromiumPid, ChromeRuntimeRequirement::tabs);
    chromium.show(QStringLiteral("chromium156_second_pressed.json"));
    ASSERT_EQ(click.press(0), ChromeClickOutcome::pending());
    // Confirmed by the strip, but no shortcut to show: the candidate waits for a later look.
    EXPECT_EQ(click.after(QStringLiteral("chromium156_second_selected.json")), ChromeClickOutcome::pending());
    EXPECT_TRUE(click.detector.correlator.candidate);
}

TEST_F(ChromeCapturedTreeTest, TheNewTabButtonIsNewTabWithTheDefaultShortcut)
{
    auto read = reader(upstream(CapturedChromium::packageVersion()));
    ClickOverCaptures click{chromium, read, upstream(CapturedChromium::packageVersion()), {}};
    const QJsonObject before = chromium.show(QStringLiteral("chromium156_second_selected.json"));
    const auto snapshot = chromium.snapshot(0, std::nullopt);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->hit.title, QStringLiteral("New Tab"));
    EXPECT_TRUE(ChromeActionAdapter::isNewTabButton(snapshot->hit));
    ASSERT_EQ(click.press(0), ChromeClickOutcome::pending());
    EXPECT_EQ(click.detector.correlator.candidate->kind, ManualActionKind::newTab());
    expectDefaultEvent(click.after(QStringLiteral("chromium156_new_tab.json")), QStringLiteral("New Tab"),
                       QStringLiteral("⌘T"), QStringLiteral("Ctrl+T"));
}

// A quick click on the new-tab button (the button up within a few milliseconds) is read after
// Chromium has acted on it: the new tab is in the strip, where the button was, and the button has
// moved past it. Whether the press is read over the new tab or still over the button, it is New Tab.
TEST_F(ChromeCapturedTreeTest, AQuickClickOnTheNewTabButtonReadAfterChromiumActedIsNewTab)
{
    const QString version = upstream(CapturedChromium::packageVersion());
    for (const bool overTheButton : {false, true}) {
        CapturedChromium session;
        SystemChromeRuntimeStateReader read(session.client(), [version](qint32) { return std::optional(version); });
        ClickOverCaptures click{session, read, version, {}};
        // The earlier click's reading: two tabs, the button right of them.
        session.show(QStringLiteral("chromium156_second_selected.json"));
        const QPointF button = session.hitPoint(0);
        const AccessibilityElement newTabButton = session.hit(0);
        read.read(kChromiumPid, ChromeRuntimeRequirement::tabs);
        // Everything of the press is read once the new tab is there.
        const QJsonObject after = session.show(QStringLiteral("chromium156_new_tab.json"));
        const AccessibilityElement pressed =
            overTheButton ? newTabButton
                          : session.element(tokenOf(after, QStringLiteral("AXRadioButton"), QStringLiteral("New Tab")));
        const auto snapshot = session.snapshotOf(pressed, version);
        ASSERT_TRUE(snapshot);
        const ChromeRuntimeState runtime = read.read(kChromiumPid, ChromeRuntimeRequirement::tabs);
        ASSERT_EQ(runtime.tabs->tabs.size(), 3u);
        ASSERT_EQ(click.detector.down(at(shortcuts::PointerSample::Phase::down, button, 10.0), snapshot, runtime),
                  ChromeClickOutcome::pending())
            << overTheButton;
        EXPECT_EQ(click.detector.correlator.candidate->kind, ManualActionKind::newTab()) << overTheButton;
        ASSERT_EQ(click.detector.up(at(shortcuts::PointerSample::Phase::up, button, 10.01), snapshot),
                  ChromeClickOutcome::pending())
            << overTheButton;
        ASSERT_TRUE(click.detector.needsPostObservation) << overTheButton;
        expectDefaultEvent(click.after(QStringLiteral("chromium156_new_tab.json")), QStringLiteral("New Tab"),
                           QStringLiteral("⌘T"), QStringLiteral("Ctrl+T"));
    }
}

TEST_F(ChromeCapturedTreeTest, TheSelectedTabsCloseButtonIsCloseTabWithTheDefaultShortcut)
{
    auto read = reader(upstream(CapturedChromium::packageVersion()));
    ClickOverCaptures click{chromium, read, upstream(CapturedChromium::packageVersion()), {}};
    const QJsonObject before = chromium.show(QStringLiteral("chromium156_new_tab.json"));
    const QString third = chromium.simulated(tokenOf(before, QStringLiteral("AXRadioButton"), QStringLiteral("New Tab")));
    ASSERT_EQ(click.press(0), ChromeClickOutcome::pending());
    EXPECT_EQ(click.detector.correlator.candidate->kind, ManualActionKind::closeActiveTab(third));
    expectDefaultEvent(click.after(QStringLiteral("chromium156_tab_closed.json")), QStringLiteral("Close Tab"),
                       QStringLiteral("⌘W"), QStringLiteral("Ctrl+W"));
}

TEST_F(ChromeCapturedTreeTest, TheAppMenuNamesItsShortcutsAtTheEndOfItsItems)
{
    const QJsonObject menu = chromium.show(QStringLiteral("chromium156_app_menu.json"));
    foundation::AccessibilitySnapshotter snapshotter(chromium.client());
    // "New tab Ctrl+T": the title without the trailing token, which is the shortcut.
    const auto newTab = snapshotter.node(chromium.element(tokenOf(menu, QStringLiteral("AXMenuItem"), QStringLiteral("New tab"))));
    EXPECT_EQ(newTab.title, QStringLiteral("New tab"));
    const auto observation = shortcuts::LiveShortcutObservation::from(newTab.menuShortcutEvidence.value_or(core::AXShortcutEvidence{}));
    ASSERT_TRUE(observation);
    const auto shortcut = core::KeyboardShortcutRegistry::canonicalShortcut(observation->evidence);
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->displayText(), QStringLiteral("⌘T"));
    EXPECT_EQ(core::ShortcutDisplay::text(*shortcut, core::ShortcutScope::inWindow), QStringLiteral("Ctrl+T"));
    // The app menu is a window of its own, and Chromium has no menu bar: a tab read while it is
    // open finds no strip, and no tab command has a live shortcut.
    auto read = reader(upstream(CapturedChromium::packageVersion()));
    const ChromeRuntimeState state = read.read(kChromiumPid, ChromeRuntimeRequirement::tabs);
    EXPECT_FALSE(state.tabs);
    EXPECT_EQ(state.tabShortcuts, ChromeTabShortcutState::unavailable());
    // Its Settings item shows no shortcut: pressing it starts nothing.
    const auto settings = snapshotter.node(chromium.element(tokenOf(menu, QStringLiteral("AXMenuItem"), QStringLiteral("Settings"))));
    EXPECT_TRUE(ChromeRuntimeState::isSettingsMenuItem(settings));
    EXPECT_FALSE(settings.menuShortcutEvidence && shortcuts::LiveShortcutObservation::from(*settings.menuShortcutEvidence));
    const ChromeRuntimeState settingsState = read.read(kChromiumPid, ChromeRuntimeRequirement::settings);
    EXPECT_EQ(settingsState.settingsShortcut, LiveShortcutResolution::unavailable());
}

TEST_F(ChromeCapturedTreeTest, TheAddressFieldTellsTheSettingsPage)
{
    auto read = reader(upstream(CapturedChromium::packageVersion()));
    chromium.show(QStringLiteral("chromium156_settings_page.json"));
    EXPECT_EQ(read.read(kChromiumPid, ChromeRuntimeRequirement::settings).destination, ChromeNavigationDestination::settings);
    chromium.show(QStringLiteral("chromium156_two_tabs.json"));
    const ChromeRuntimeState other = read.read(kChromiumPid, ChromeRuntimeRequirement::settings);
    EXPECT_EQ(other.destination, ChromeNavigationDestination::other);
    EXPECT_FALSE(other.tabs); // a settings read never looks at the tab strip
}

} // namespace
} // namespace vl::coach
