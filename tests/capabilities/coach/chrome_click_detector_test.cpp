#include "capabilities/coach/detection/chrome/chrome_click_detector.h"

#include <gtest/gtest.h>

namespace vl::coach {
namespace {

using foundation::AccessibilitySnapshot;
using foundation::AXNodeSnapshot;
using shortcuts::PointerSample;

const QDateTime kNow = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);

AXNodeSnapshot tab(const QString& token, bool selected)
{
    AXNodeSnapshot node;
    node.token = token;
    node.role = QStringLiteral("AXRadioButton");
    node.selected = selected;
    node.actions = {QStringLiteral("AXPress")};
    return node;
}

ChromeRuntimeState strip(int count, int selected, const QString& container = QStringLiteral("c1"),
                         std::optional<QString> version = QStringLiteral("156.0.8078.149"))
{
    ChromeRuntimeState state;
    ChromeTabState tabs{container, {}};
    for (int i = 1; i <= count; ++i)
        tabs.tabs.push_back(tab(QStringLiteral("t%1").arg(i), i == selected));
    state.tabs = tabs;
    state.applicationVersion = version;
    return state;
}

AccessibilitySnapshot pressOnTab(int index, const ChromeRuntimeState& state,
                                 std::optional<QString> version = QStringLiteral("156.0.8078.149"))
{
    AccessibilitySnapshot snapshot;
    snapshot.pid = 77;
    snapshot.bundleIdentifier = QStringLiteral("chromium");
    snapshot.applicationVersion = version;
    snapshot.applicationName = QStringLiteral("Chromium");
    snapshot.hit = state.tabs->tabs[size_t(index - 1)];
    snapshot.hit.frame = foundation::AXFrameSnapshot{100, 10, 50, 20};
    return snapshot;
}

PointerSample sample(PointerSample::Phase phase, QPointF at, double time,
                     platform::InputModifiers modifiers = {})
{
    return PointerSample{phase, at, modifiers, time};
}

TEST(ChromeActionAdapterTest, TabPositionsAndTheLastTab)
{
    const ChromeRuntimeState twelve = strip(12, 1);
    const auto seventh = ChromeActionAdapter::candidate(pressOnTab(7, twelve), twelve, {110, 15});
    ASSERT_TRUE(seventh);
    EXPECT_EQ(seventh->kind, ManualActionKind::selectTab("t7", 7, 12));
    EXPECT_FALSE(ChromeActionAdapter::candidate(pressOnTab(10, twelve), twelve, {110, 15}));
    const auto last = ChromeActionAdapter::candidate(pressOnTab(12, twelve), twelve, {110, 15});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->kind.index, 12);
    EXPECT_EQ(ChromeActionAdapter::defaultShortcut(last->kind), "⌘9");
    // The selected tab, another browser, or no browser at all: nothing.
    EXPECT_FALSE(ChromeActionAdapter::candidate(pressOnTab(1, twelve), twelve, {110, 15}));
    AccessibilitySnapshot other = pressOnTab(7, twelve);
    other.bundleIdentifier = QStringLiteral("org.gnome.TextEditor");
    EXPECT_FALSE(ChromeActionAdapter::candidate(other, twelve, {110, 15}));
}

TEST(ChromeActionAdapterTest, ButtonWords)
{
    auto button = [](const char* title) {
        AXNodeSnapshot node;
        node.role = QStringLiteral("AXButton");
        node.title = QString::fromUtf8(title);
        node.actions = {QStringLiteral("AXPress")};
        return node;
    };
    EXPECT_TRUE(ChromeActionAdapter::isNewTabButton(button("Nouvel onglet")));
    EXPECT_TRUE(ChromeActionAdapter::isNewTabButton(button("New Tab")));
    EXPECT_TRUE(ChromeActionAdapter::isCloseTabButton(button("Close tab")));
    EXPECT_TRUE(ChromeActionAdapter::isCloseTabButton(button("Schließen")));
    EXPECT_FALSE(ChromeActionAdapter::isCloseTabButton(button("Schliessen")));
}

TEST(ChromeActionAdapterTest, DefaultShortcutsOnlyForCompatibleVersionsWhenNoMenuShowsOne)
{
    const ChromeRuntimeState pre = strip(4, 1);
    const auto candidate = ChromeActionAdapter::candidate(pressOnTab(3, pre), pre, {110, 15});
    ASSERT_TRUE(candidate);
    const auto event = ChromeActionAdapter::event(*candidate, strip(4, 3), kNow);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->actionTitle, "Select Tab 3");
    EXPECT_EQ(event->shortcut, "⌘3");
    EXPECT_EQ(event->shortcutProvenance,
              shortcuts::ShortcutProvenance(shortcuts::CharacterizedDefaultProvenance{"chromium-linux-tab-defaults",
                                                                                      "156.0.8078.149"}));
    EXPECT_FALSE(event->rawShortcutEvidence);
    // Another major version at any reading, one out of range, or none: nothing.
    EXPECT_FALSE(ChromeActionAdapter::event(*candidate, strip(4, 3, "c1", QStringLiteral("157.0.1")), kNow));
    EXPECT_FALSE(ChromeActionAdapter::event(*candidate, strip(4, 3, "c1", std::nullopt), kNow));
    EXPECT_FALSE(ChromeActionAdapter::matchesCharacterizedVersion("119.0", "119.0", "119.0"));
    EXPECT_TRUE(ChromeActionAdapter::matchesCharacterizedVersion("199.1", "199.2", "199.0.3"));
    EXPECT_FALSE(ChromeActionAdapter::matchesCharacterizedVersion("200.0", "200.0", "200.0"));
    // Another container (a new window), or the tab not selected after: nothing.
    EXPECT_FALSE(ChromeActionAdapter::event(*candidate, strip(4, 3, "c2"), kNow));
    EXPECT_FALSE(ChromeActionAdapter::event(*candidate, strip(4, 1), kNow));
    // A menu that showed ⌘3 before the click but not after: nothing, also on the characterised version.
    ManualActionCandidate shown = *candidate;
    core::AXShortcutEvidence three;
    three.commandCharacter = "3";
    three.modifiers = 0;
    shown.preRuntime.tabShortcuts.directSelection[3] = LiveShortcutResolution::resolved({three});
    EXPECT_FALSE(ChromeActionAdapter::event(shown, strip(4, 3), kNow));
    ChromeRuntimeState post = strip(4, 3);
    post.tabShortcuts.directSelection[3] = LiveShortcutResolution::resolved({three});
    const auto live = ChromeActionAdapter::event(shown, post, kNow);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->shortcutProvenance, shortcuts::ShortcutProvenance(shortcuts::LiveAXProvenance{}));
    EXPECT_EQ(live->rawShortcutEvidence, three);
}

// Chromium adds a tab as the button of a click on the new-tab button comes up, where the button
// was: a quick click is read over the new tab, or over the button with the strip already grown.
TEST(ChromeActionAdapterTest, ANewTabButtonClickReadAfterChromiumActedOnIt)
{
    // Read before the press: two tabs, the second selected, the button right of them.
    const foundation::AXFrameSnapshot button{220, 10, 28, 20};
    auto readAfter = [&](int count, int selected, int before = 2, QString selectedBefore = "t2") {
        ChromeRuntimeState state = strip(count, selected);
        state.tabs->previousTabs.emplace();
        for (int i = 1; i <= before; ++i)
            state.tabs->previousTabs->push_back(QStringLiteral("t%1").arg(i));
        state.tabs->previousSelection = selectedBefore;
        state.tabs->previousNewTabButton = button;
        return state;
    };
    const ChromeRuntimeState grown = readAfter(3, 3);
    AXNodeSnapshot plus;
    plus.token = "plus";
    plus.role = QStringLiteral("AXButton");
    plus.title = QStringLiteral("New Tab");
    plus.actions = {QStringLiteral("AXPress")};
    plus.frame = foundation::AXFrameSnapshot{320, 10, 28, 20}; // read after it moved
    // The new tab's own close button: the tab grows from nothing as it opens, and a press read
    // while it does may land on its close button where the new-tab button was.
    AXNodeSnapshot close;
    close.token = "close3";
    close.role = QStringLiteral("AXButton");
    close.title = QStringLiteral("Close");
    close.actions = {QStringLiteral("AXPress")};
    // The strip itself, as Chromium answers the hit test of a point on its button on a loaded
    // machine.
    AXNodeSnapshot stripItself;
    stripItself.token = "c1";
    stripItself.role = QStringLiteral("AXTabGroup");
    stripItself.frame = foundation::AXFrameSnapshot{0, 0, 1000, 40};
    // A strip whose tabs are not those its last read found: the button's place then says nothing.
    ChromeRuntimeState otherTabs = readAfter(2, 2);
    otherTabs.tabs->previousTabs = std::vector<QString>{QStringLiteral("t1"), QStringLiteral("t9")};
    struct Case {
        const char* what;
        AXNodeSnapshot hit;
        ChromeRuntimeState press;
        QPointF point;
        ChromeRuntimeState post;
        std::optional<QString> action;
    };
    const AccessibilitySnapshot onTab = pressOnTab(3, grown);
    const Case cases[] = {
        {"the new tab, where the button was", onTab.hit, grown, {230, 15}, grown, "New Tab"},
        {"the new tab, away from where the button was", onTab.hit, grown, {300, 15}, grown, {}},
        {"the new tab, never read before", onTab.hit, strip(3, 3), {230, 15}, strip(3, 3), {}},
        {"the button, the strip already grown", plus, grown, {230, 15}, grown, "New Tab"},
        {"the button, the strip grown by one more after", plus, grown, {230, 15}, strip(4, 4), "New Tab"},
        {"the button, the new tab no longer selected after", plus, grown, {230, 15}, strip(3, 1), {}},
        {"the button, a strip of other tabs after", plus, grown, {230, 15}, strip(3, 3, "c2"), {}},
        {"the button, the strip as read before", plus, readAfter(2, 2), {230, 15}, strip(2, 2), {}},
        {"a tab that was there before", pressOnTab(2, grown).hit, readAfter(3, 2, 3, "t1"), {110, 15}, strip(3, 2),
         "Select Tab 2"},
        {"the new tab's close button, where the button was", close, grown, {230, 15}, grown, "New Tab"},
        {"the new tab's close button, where the button was, the tab closed after", close, grown, {230, 15},
         strip(2, 2), {}},
        {"the new tab's close button, away from where the button was", close, grown, {300, 15}, strip(2, 2),
         "Close Tab"},
        {"a close button of a tab that was there before, where the button was", close, readAfter(3, 3, 3, "t3"),
         {230, 15}, strip(2, 2), "Close Tab"},
        {"the strip itself, where the button was, the strip as read before", stripItself, readAfter(2, 2), {230, 15},
         grown, "New Tab"},
        {"the strip itself, where the button was, the new tab added", stripItself, grown, {230, 15}, grown, "New Tab"},
        {"the strip itself, away from where the button was", stripItself, readAfter(2, 2), {300, 15}, grown, {}},
        {"the strip itself, where the button was, no tab added after", stripItself, readAfter(2, 2), {230, 15},
         strip(2, 2), {}},
        {"the strip itself, where the button was, the strip never read before", stripItself, strip(2, 2), {230, 15},
         grown, {}},
        {"the strip itself, where the button was, other tabs than read before", stripItself, otherTabs, {230, 15},
         grown, {}},
    };
    for (const Case& c : cases) {
        AccessibilitySnapshot snapshot = onTab;
        snapshot.hit = c.hit;
        if (c.hit.token == "close3")
            snapshot.ancestors = {c.press.tabs->tabs.back()};
        const auto candidate = ChromeActionAdapter::candidate(snapshot, c.press, c.point);
        const auto event = candidate ? ChromeActionAdapter::event(*candidate, c.post, kNow) : std::nullopt;
        EXPECT_EQ(event ? std::optional(event->actionTitle) : std::nullopt, c.action) << c.what;
        if (event && c.action == "New Tab") {
            EXPECT_EQ(event->shortcut, "⌘T") << c.what;
        }
        // The frame of a button read after it moved is no frame to release on.
        if (candidate && c.hit.token == "plus") {
            EXPECT_FALSE(candidate->targetFrame) << c.what;
        }
    }
}

class ChromeClickLimitsTest : public testing::Test {
protected:
    // A press on the third of four tabs at t = 10 s, at (110, 15) inside its frame.
    void press(platform::InputModifiers modifiers = {})
    {
        outcome = detector.down(sample(PointerSample::Phase::down, {110, 15}, 10, modifiers), pressOnTab(3, pre), pre);
    }
    AccessibilitySnapshot sameApplication() const { return pressOnTab(3, pre); }

    ChromeRuntimeState pre = strip(4, 1);
    ChromeClickDetector detector;
    ChromeClickOutcome outcome;
};

TEST_F(ChromeClickLimitsTest, HoldingUpToOneAndAHalfSecondsIsAClick)
{
    press();
    EXPECT_EQ(outcome, ChromeClickOutcome::pending());
    EXPECT_EQ(detector.up(sample(PointerSample::Phase::up, {110, 15}, 11.5), sameApplication()),
              ChromeClickOutcome::pending());
    EXPECT_TRUE(detector.needsPostObservation);
    press();
    EXPECT_EQ(detector.up(sample(PointerSample::Phase::up, {110, 15}, 11.5001), sameApplication()),
              ChromeClickOutcome::suppressed(ChromeClickSuppression::invalidGesture));
    EXPECT_FALSE(detector.correlator.hasCandidate());
}

TEST_F(ChromeClickLimitsTest, TravelOfFourPointsIsAClickMoreIsADrag)
{
    press();
    detector.dragged(sample(PointerSample::Phase::dragged, {114, 15}, 10.1));
    detector.dragged(sample(PointerSample::Phase::dragged, {110, 15}, 10.2));
    EXPECT_TRUE(detector.correlator.pointerUp(sample(PointerSample::Phase::up, {110, 15}, 10.3), sameApplication()));
    press();
    detector.dragged(sample(PointerSample::Phase::dragged, {114.01, 15}, 10.1));
    EXPECT_FALSE(detector.correlator.pointerUp(sample(PointerSample::Phase::up, {110, 15}, 10.3), sameApplication()));
}

TEST_F(ChromeClickLimitsTest, ReleaseUpToTwoPointsOutsideTheFrameIsAClick)
{
    // The frame is (100, 10, 50, 20): its right edge is at 150.
    press();
    detector.correlator.candidate->point = {150, 15}; // travel is measured from the press point
    EXPECT_TRUE(detector.correlator.pointerUp(sample(PointerSample::Phase::up, {152, 15}, 10.1), sameApplication()));
    press();
    detector.correlator.candidate->point = {150, 15};
    EXPECT_FALSE(detector.correlator.pointerUp(sample(PointerSample::Phase::up, {152.01, 15}, 10.1), sameApplication()));
    press();
    detector.correlator.candidate->targetFrame.reset(); // no frame: no frame test
    detector.correlator.candidate->point = {300, 300};
    EXPECT_TRUE(detector.correlator.pointerUp(sample(PointerSample::Phase::up, {300, 300}, 10.1), sameApplication()));
}

TEST_F(ChromeClickLimitsTest, ModifiersAndOtherApplications)
{
    press(platform::InputModifier::shift);
    EXPECT_EQ(outcome, ChromeClickOutcome::suppressed(ChromeClickSuppression::invalidGesture));
    EXPECT_FALSE(detector.correlator.hasCandidate());
    press(platform::InputModifier::capsLock);
    EXPECT_EQ(outcome, ChromeClickOutcome::pending());
    AccessibilitySnapshot elsewhere = sameApplication();
    elsewhere.bundleIdentifier = QStringLiteral("org.gnome.TextEditor");
    EXPECT_FALSE(detector.correlator.pointerUp(sample(PointerSample::Phase::up, {110, 15}, 10.1), elsewhere));
    press();
    EXPECT_FALSE(detector.correlator.pointerUp(sample(PointerSample::Phase::up, {110, 15}, 10.1), std::nullopt));
}

TEST_F(ChromeClickLimitsTest, UnrecognisedPressIsIgnoredUntilItsRelease)
{
    outcome = detector.down(sample(PointerSample::Phase::down, {5, 5}, 1), std::nullopt, pre);
    EXPECT_EQ(outcome, ChromeClickOutcome::suppressed(ChromeClickSuppression::unrecognizedAction));
    EXPECT_EQ(detector.dragged(sample(PointerSample::Phase::dragged, {50, 50}, 1.1)), ChromeClickOutcome::pending());
    EXPECT_EQ(detector.up(sample(PointerSample::Phase::up, {50, 50}, 1.2), std::nullopt), ChromeClickOutcome::pending());
    EXPECT_FALSE(detector.ignoringGesture);
    EXPECT_FALSE(detector.needsPostObservation);
}

TEST_F(ChromeClickLimitsTest, RepeatsWithinOneSecondAreDropped)
{
    const ApplicationProcessIdentity chromium{77, QStringLiteral("chromium")};
    auto clickAndConfirm = [&](double confirmedAt) {
        press();
        detector.up(sample(PointerSample::Phase::up, {110, 15}, 10.1), sameApplication());
        return detector.postObservation(chromium, strip(4, 3), confirmedAt, kNow);
    };
    // The very first event is never dropped.
    EXPECT_EQ(clickAndConfirm(20).kind, ChromeClickOutcome::Kind::event);
    // 0.6 s later: dropped, no candidate left; a further observation finds nothing to confirm.
    EXPECT_EQ(clickAndConfirm(20.6), ChromeClickOutcome::pending());
    EXPECT_FALSE(detector.correlator.hasCandidate());
    EXPECT_EQ(detector.postObservation(chromium, strip(4, 3), 20.7, kNow),
              ChromeClickOutcome::suppressed(ChromeClickSuppression::postconditionFailed));
    // Exactly 1.0 s after the last emission: still dropped; 1.01 s: produced.
    EXPECT_EQ(clickAndConfirm(21.0), ChromeClickOutcome::pending());
    EXPECT_EQ(clickAndConfirm(21.01).kind, ChromeClickOutcome::Kind::event);
}

TEST_F(ChromeClickLimitsTest, UnconfirmedObservationKeepsTheCandidate)
{
    press();
    detector.up(sample(PointerSample::Phase::up, {110, 15}, 10.1), sameApplication());
    EXPECT_EQ(detector.postObservation(ApplicationProcessIdentity{77, QStringLiteral("chromium")}, strip(4, 1), 10.2, kNow),
              ChromeClickOutcome::pending());
    EXPECT_TRUE(detector.correlator.hasCandidate());
    EXPECT_EQ(detector.postObservation(ApplicationProcessIdentity{78, QStringLiteral("other")}, strip(4, 3), 10.3, kNow),
              ChromeClickOutcome::pending());
    EXPECT_TRUE(detector.correlator.hasCandidate());
    EXPECT_EQ(detector.postObservation(std::nullopt, strip(4, 3), 10.4, kNow),
              ChromeClickOutcome::suppressed(ChromeClickSuppression::missingPostObservation));
    EXPECT_FALSE(detector.correlator.hasCandidate());
}

TEST(LiveShortcutResolutionTest, JsonForm)
{
    EXPECT_EQ(support::decodeJson<LiveShortcutResolution>("{\"unavailable\":{}}"), LiveShortcutResolution::unavailable());
    for (const char* invalid : {"{}", "{\"other\":{}}", "{\"unavailable\":{},\"ambiguous\":{}}"}) {
        try {
            support::decodeJson<LiveShortcutResolution>(invalid);
            FAIL() << invalid;
        } catch (const support::DecodingError& error) {
            EXPECT_EQ(error.debugDescription(), "Invalid number of keys found, expected one.");
        }
    }
    core::AXShortcutEvidence evidence;
    evidence.commandCharacter = "T";
    evidence.modifiers = 0;
    const auto resolved = LiveShortcutResolution::resolved({evidence});
    EXPECT_EQ(support::decodeValue<LiveShortcutResolution>(support::encode(resolved)), resolved);
    EXPECT_TRUE(support::encode(resolved).toObject().value("resolved").toObject().contains("_0"));
}

TEST(ChromeRuntimeStateTest, SettingsItemOmniboxAndDestination)
{
    AXNodeSnapshot item;
    item.role = QStringLiteral("AXMenuItem");
    item.title = QStringLiteral("Settings…");
    EXPECT_TRUE(ChromeRuntimeState::isSettingsMenuItem(item));
    item.title = QStringLiteral("PRÉFERENCES");
    EXPECT_TRUE(ChromeRuntimeState::isSettingsMenuItem(item));
    item.role = QStringLiteral("AXButton");
    EXPECT_FALSE(ChromeRuntimeState::isSettingsMenuItem(item));
    EXPECT_TRUE(ChromeRuntimeState::isOmnibox(QStringLiteral("AXTextField"), QStringLiteral("Address and search bar"),
                                              std::nullopt, std::nullopt));
    EXPECT_FALSE(ChromeRuntimeState::isOmnibox(QStringLiteral("AXStaticText"), QStringLiteral("Omnibox"), std::nullopt,
                                               std::nullopt));
    EXPECT_EQ(ChromeRuntimeState::destinationOf("chrome://settings"), ChromeNavigationDestination::settings);
    EXPECT_EQ(ChromeRuntimeState::destinationOf("chrome://settings/privacy"), ChromeNavigationDestination::settings);
    EXPECT_EQ(ChromeRuntimeState::destinationOf("chrome://settingsx"), ChromeNavigationDestination::other);
    EXPECT_EQ(ChromeRuntimeState::destinationOf("https://example.org"), ChromeNavigationDestination::other);
}

} // namespace
} // namespace vl::coach
