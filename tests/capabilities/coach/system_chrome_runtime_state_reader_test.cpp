#include "capabilities/coach/detection/chrome/system_chrome_runtime_state_reader.h"

#include "platform/accessibility/accessibility_names.h"
#include "platform/accessibility/simulated_accessibility.h"

#include <gtest/gtest.h>

namespace vl::coach {
namespace {

using platform::AccessibilityElement;
namespace axAttribute = platform::axAttribute;

// Above the highest process id Linux ever gives (4,194,304): never this test program's own, which the
// client refuses to ask.
constexpr qint32 kBrowser = 5000900;

// A browser window as Chromium's accessibility tree shows it, in a simulated tree: a toolbar
// with the address field, a tab strip whose second tab is selected, and a menu bar.
class ChromeReaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        app = sim->addApplication(kBrowser, "Chromium");
        window = sim->addElement(app, "AXWindow", {{axAttribute::title, "Chromium"}});
        sim->setAttribute(app, axAttribute::focusedWindow, window);
        const AccessibilityElement toolbar = sim->addElement(window, "AXToolbar");
        omnibox = sim->addElement(toolbar, "AXTextField",
                                  {{axAttribute::description, "Address and search bar"},
                                   {axAttribute::value, "chrome://settings/privacy"}});
        // A group of unselected tab-like children comes first and is passed over.
        const AccessibilityElement decoys = sim->addElement(window, "AXGroup");
        sim->addElement(decoys, "AXTab", {{axAttribute::selected, false}});
        strip = sim->addElement(window, "AXGroup");
        for (int i = 1; i <= 3; ++i)
            tabs.push_back(sim->addElement(strip, "AXRadioButton",
                                           {{axAttribute::title, QStringLiteral("Tab %1").arg(i)},
                                            {axAttribute::value, i == 2 ? 1 : 0}}));
        menuBar = sim->addElement(app, "AXMenuBar");
        sim->setAttribute(app, axAttribute::menuBar, menuBar);
    }

    AccessibilityElement item(const QString& title, const QString& character, bool enabled = true)
    {
        return sim->addElement(menuBar, "AXMenuItem",
                               {{axAttribute::title, title},
                                {axAttribute::enabled, enabled},
                                {axAttribute::menuItemCmdChar, character},
                                {axAttribute::menuItemCmdModifiers, 0}});
    }

    SystemChromeRuntimeStateReader reader()
    {
        return SystemChromeRuntimeStateReader(foundation::AccessibilityClient(sim, 0.25f, false),
                                              [](qint32) { return std::optional<QString>("156.0.8078.149"); });
    }

    std::shared_ptr<platform::SimulatedAccessibility> sim = std::make_shared<platform::SimulatedAccessibility>();
    AccessibilityElement app, window, omnibox, strip, menuBar;
    std::vector<AccessibilityElement> tabs;
};

TEST_F(ChromeReaderTest, TabsReadTheStripWithASelectedTabAndTheMenuShortcuts)
{
    item("New Tab", "T");
    item("NEW TAB", "Y"); // titles compare lower-cased: two New Tab items are ambiguous
    item("Close Tab ", "W"); // not trimmed: no match
    item("Tab 1", "1");
    item("Tab 1 again", "1");
    item("Tab 3", "3", false); // disabled: not counted
    const ChromeRuntimeState state = reader().read(kBrowser, ChromeRuntimeRequirement::tabs);
    ASSERT_TRUE(state.tabs);
    EXPECT_EQ(state.tabs->containerToken, strip.token());
    ASSERT_EQ(state.tabs->tabs.size(), 3u);
    EXPECT_EQ(state.tabs->tabs[1].selected, true); // AXValue 1 counts as selected
    EXPECT_EQ(state.tabShortcuts.newTab, LiveShortcutResolution::ambiguous());
    EXPECT_EQ(state.tabShortcuts.closeTab, LiveShortcutResolution::unavailable());
    EXPECT_EQ(state.tabShortcuts.selection(1), LiveShortcutResolution::ambiguous());
    EXPECT_FALSE(state.tabShortcuts.directSelection.contains(3));
    EXPECT_EQ(state.applicationVersion, "156.0.8078.149");
    EXPECT_EQ(state.destination, ChromeNavigationDestination::unavailable); // a tab read never looks there
}

TEST_F(ChromeReaderTest, OnlyTabsThatCoverAnAreaCount)
{
    for (size_t i = 0; i < tabs.size(); ++i)
        sim->setFrame(tabs[i], QRectF(40.0 + 200 * double(i), 0, 200, 40));
    // An unnamed tab of no height beside the others, as Chromium lists one.
    const AccessibilityElement flat = sim->addElement(strip, "AXRadioButton", {{axAttribute::value, 0}});
    sim->setFrame(flat, QRectF(40, 0, 600, 0));
    const ChromeRuntimeState state = reader().read(kBrowser, ChromeRuntimeRequirement::tabs);
    ASSERT_TRUE(state.tabs);
    ASSERT_EQ(state.tabs->tabs.size(), 3u);
    EXPECT_EQ(state.tabs->tabs.back().token, tabs.back().token());
    // A strip whose only selected tab covers no area is no strip.
    sim->setAttribute(tabs[1], axAttribute::value, 0);
    sim->setAttribute(flat, axAttribute::value, 1);
    EXPECT_FALSE(reader().read(kBrowser, ChromeRuntimeRequirement::tabs).tabs);
}

TEST_F(ChromeReaderTest, ATabReadNamesTheTabThePreviousReadOfTheStripFoundSelected)
{
    SystemChromeRuntimeStateReader one = reader();
    const auto first = one.read(kBrowser, ChromeRuntimeRequirement::tabs);
    ASSERT_TRUE(first.tabs);
    EXPECT_FALSE(first.tabs->previousSelection);
    sim->setAttribute(tabs[1], axAttribute::value, 0);
    sim->setAttribute(tabs[2], axAttribute::value, 1);
    EXPECT_EQ(one.read(kBrowser, ChromeRuntimeRequirement::tabs).tabs->previousSelection, tabs[1].token());
    EXPECT_EQ(one.read(kBrowser, ChromeRuntimeRequirement::tabs).tabs->previousSelection, tabs[2].token());
    // Another strip (a new window) starts afresh; a settings read leaves the memory alone.
    one.read(kBrowser, ChromeRuntimeRequirement::settings);
    const AccessibilityElement otherWindow = sim->addElement(app, "AXWindow");
    sim->setAttribute(app, axAttribute::focusedWindow, otherWindow);
    const AccessibilityElement otherStrip = sim->addElement(otherWindow, "AXGroup");
    sim->addElement(otherStrip, "AXTab", {{axAttribute::selected, true}});
    EXPECT_FALSE(one.read(kBrowser, ChromeRuntimeRequirement::tabs).tabs->previousSelection);
}

// A quick click is read after Chromium acted on it: each tab read hands on the tabs the read
// before it found and where the new-tab button beside the strip was then.
TEST_F(ChromeReaderTest, ATabReadNamesTheTabsAndTheNewTabButtonThePreviousReadFound)
{
    // Chromium's button sits beside the strip, below one of the strip's nearest ancestors.
    const AccessibilityElement button = sim->addElement(window, "AXButton", {{axAttribute::title, "New Tab"}});
    sim->setFrame(button, QRectF(620, 0, 28, 40));
    SystemChromeRuntimeStateReader one = reader();
    const auto first = one.read(kBrowser, ChromeRuntimeRequirement::tabs);
    ASSERT_TRUE(first.tabs);
    EXPECT_FALSE(first.tabs->previousTabs);
    EXPECT_FALSE(first.tabs->previousNewTabButton);
    // A tab added at the end and selected, the button moved past it.
    const AccessibilityElement added =
        sim->addElement(strip, "AXRadioButton", {{axAttribute::title, "Tab 4"}, {axAttribute::value, 1}});
    sim->setAttribute(tabs[1], axAttribute::value, 0);
    sim->setFrame(button, QRectF(820, 0, 28, 40));
    const auto second = one.read(kBrowser, ChromeRuntimeRequirement::tabs);
    ASSERT_TRUE(second.tabs);
    EXPECT_EQ(second.tabs->previousTabs, (std::vector<QString>{tabs[0].token(), tabs[1].token(), tabs[2].token()}));
    EXPECT_EQ(second.tabs->previousNewTabButton, (foundation::AXFrameSnapshot{620, 0, 28, 40}));
    ASSERT_TRUE(second.tabs->tabAddedSincePreviousRead());
    EXPECT_EQ(second.tabs->tabAddedSincePreviousRead()->token, added.token());
    // The next read hands on this one; nothing added since.
    const auto third = one.read(kBrowser, ChromeRuntimeRequirement::tabs);
    EXPECT_EQ(third.tabs->previousNewTabButton, (foundation::AXFrameSnapshot{820, 0, 28, 40}));
    EXPECT_EQ(third.tabs->previousTabs->size(), 4u);
    EXPECT_FALSE(third.tabs->tabAddedSincePreviousRead());
    // A button that is gone is looked for again; none found, none handed on.
    sim->remove(button);
    one.read(kBrowser, ChromeRuntimeRequirement::tabs);
    EXPECT_FALSE(one.read(kBrowser, ChromeRuntimeRequirement::tabs).tabs->previousNewTabButton);
}

// The state before a click must be read before the click ends: once found, the strip of the same
// window is asked directly instead of walking the window again; a strip that has gone, or another
// window, means a walk.
TEST_F(ChromeReaderTest, ALaterTabReadOfTheSameWindowAsksTheStripItself)
{
    // Much of the window besides the strip, as Chromium's toolbar and its buttons are.
    for (int i = 0; i < 40; ++i)
        sim->addElement(sim->addElement(window, "AXGroup"), "AXButton");
    SystemChromeRuntimeStateReader one = reader();
    int before = sim->requestCount(kBrowser);
    ASSERT_TRUE(one.read(kBrowser, ChromeRuntimeRequirement::tabs).tabs);
    const int walked = sim->requestCount(kBrowser) - before;
    before = sim->requestCount(kBrowser);
    sim->setAttribute(tabs[1], axAttribute::value, 0);
    sim->setAttribute(tabs[2], axAttribute::value, 1);
    const auto again = one.read(kBrowser, ChromeRuntimeRequirement::tabs);
    const int direct = sim->requestCount(kBrowser) - before;
    ASSERT_TRUE(again.tabs);
    EXPECT_EQ(again.tabs->containerToken, strip.token());
    EXPECT_EQ(again.tabs->selectedTab()->token, tabs[2].token());
    EXPECT_EQ(again.tabs->previousSelection, tabs[1].token());
    EXPECT_LT(direct * 2, walked) << direct << " requests against " << walked;

    // The strip gone: the window is walked again and the new strip found.
    sim->remove(strip);
    const AccessibilityElement newStrip = sim->addElement(window, "AXGroup");
    sim->addElement(newStrip, "AXTab", {{axAttribute::selected, true}});
    const auto moved = one.read(kBrowser, ChromeRuntimeRequirement::tabs);
    ASSERT_TRUE(moved.tabs);
    EXPECT_EQ(moved.tabs->containerToken, newStrip.token());
    EXPECT_FALSE(moved.tabs->previousSelection);

    // Another window focused: its own strip, not the one remembered.
    const AccessibilityElement otherWindow = sim->addElement(app, "AXWindow");
    const AccessibilityElement otherStrip = sim->addElement(otherWindow, "AXGroup");
    sim->addElement(otherStrip, "AXTab", {{axAttribute::selected, true}});
    sim->setAttribute(app, axAttribute::focusedWindow, otherWindow);
    const auto other = one.read(kBrowser, ChromeRuntimeRequirement::tabs);
    ASSERT_TRUE(other.tabs);
    EXPECT_EQ(other.tabs->containerToken, otherStrip.token());
}

TEST_F(ChromeReaderTest, SettingsReadTheItemsShortcutAndTheAddress)
{
    item("Settings…", ",");
    const ChromeRuntimeState state = reader().read(kBrowser, ChromeRuntimeRequirement::settings);
    EXPECT_FALSE(state.tabs);
    ASSERT_TRUE(state.settingsShortcut.isResolved());
    EXPECT_EQ(state.settingsShortcut.observation->evidence.commandCharacter, ",");
    EXPECT_EQ(state.destination, ChromeNavigationDestination::settings);
    sim->setAttribute(omnibox, axAttribute::value, "https://example.org");
    EXPECT_EQ(reader().read(kBrowser, ChromeRuntimeRequirement::settings).destination,
              ChromeNavigationDestination::other);
}

TEST_F(ChromeReaderTest, NothingOrNoWindowIsTheUnavailableStateWithoutVersion)
{
    EXPECT_EQ(reader().read(kBrowser, ChromeRuntimeRequirement::none), ChromeRuntimeState::unavailable());
    sim->hideAttribute(app, axAttribute::focusedWindow);
    EXPECT_EQ(reader().read(kBrowser, ChromeRuntimeRequirement::tabs), ChromeRuntimeState::unavailable());
}

} // namespace
} // namespace vl::coach
