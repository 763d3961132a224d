#include "foundation/preferences_test_support.h"
#include "foundation/shell_preferences.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <thread>

using namespace vl::core;
using vl::foundation::SetupProgress;
using vl::foundation::ShellPreferences;
using vl::test::capabilities;
using vl::test::tabs;
using vl::test::text;

namespace {

// The fixture's default placement order.
const QStringList kAllTabs{QStringLiteral("search"),   QStringLiteral("clipboard"), QStringLiteral("screengrabs"),
                           QStringLiteral("snippets"), QStringLiteral("emoji"),     QStringLiteral("dictation"),
                           QStringLiteral("keyboardShortcutter"), QStringLiteral("timers"),
                           QStringLiteral("translate")};
const QuickSearchTab kCoach{QStringLiteral("keyboardShortcutter")};

class ShellPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::registerPreferencesCatalog(); }

    ShellPreferences& preferences(std::set<Capability> enabled = vl::test::allCapabilities(), int macOS = 15)
    {
        m_preferences = std::make_unique<ShellPreferences>(*defaults, std::move(enabled), PluginCompatibility{macOS});
        defaults.resetWrites();
        return *m_preferences;
    }

    vl::test::TemporaryDefaults defaults;

private:
    std::unique_ptr<ShellPreferences> m_preferences;
};

// ---- reading ----------------------------------------------------------------------------------

TEST_F(ShellPreferencesTest, EmptyStoreReadsTheDocumentedDefaultsAndWritesNothing)
{
    int writesDuringConstruction = -1;
    {
        ShellPreferences p(*defaults, capabilities({Capability::quickSearch}), PluginCompatibility{15});
        writesDuringConstruction = defaults.totalWrites();
        EXPECT_TRUE(p.showInDockAndSwitcher());
        EXPECT_TRUE(p.sendsCrashReports());
        EXPECT_FALSE(p.didCompleteOnboarding());
        EXPECT_FALSE(p.didFillSettingsWindow());
        EXPECT_FALSE(p.takesCommandSpaceFromSpotlightOnLaunch());
        EXPECT_FALSE(p.foldsSettingsSidebarPlugins());
        EXPECT_FALSE(p.didRequestScreenRecording());
        EXPECT_FALSE(p.didTurnOnAppSwitcherOnEveryDisplay());
        EXPECT_FALSE(p.lastSettingsPage());
        EXPECT_FALSE(p.lastLaunchedVersion());
        EXPECT_TRUE(p.setupProgress().isEmpty());
        EXPECT_EQ(text(p.tabOrder()), text(tabs(kAllTabs)));
        EXPECT_EQ(text(p.hiddenTabs()), "keyboardShortcutter");
        EXPECT_EQ(text(p.storedEnabledCapabilities()), "quickSearch");
    }
    EXPECT_EQ(writesDuringConstruction, 0);
    EXPECT_TRUE(defaults->keys().isEmpty());
}

TEST_F(ShellPreferencesTest, StoredValuesAreReadAtConstruction)
{
    defaults->set(ShellPreferences::showInDockAndSwitcherKey, false);
    defaults->set(ShellPreferences::sendsCrashReportsKey, false);
    defaults->set(ShellPreferences::didCompleteOnboardingKey, true);
    defaults->set(ShellPreferences::foldsSettingsSidebarPluginsKey, true);
    defaults->set(ShellPreferences::lastLaunchedVersionKey, QStringLiteral("2.4.1"));
    defaults->set(ShellPreferences::lastSettingsPageKey, QStringLiteral("CLIPBOARDHISTORY"));
    SetupProgress progress;
    progress.step = QStringLiteral("permissions");
    SetupProgress::store(*defaults, ShellPreferences::setupProgressKey, progress);

    const ShellPreferences& p = preferences();
    EXPECT_FALSE(p.showInDockAndSwitcher());
    EXPECT_FALSE(p.sendsCrashReports());
    EXPECT_TRUE(p.didCompleteOnboarding());
    EXPECT_TRUE(p.foldsSettingsSidebarPlugins());
    EXPECT_EQ(p.lastLaunchedVersion(), QStringLiteral("2.4.1"));
    ASSERT_TRUE(p.lastSettingsPage());
    // The token matches without regard to case and comes back in the section's own spelling.
    EXPECT_EQ(p.lastSettingsPage()->launchToken, QStringLiteral("clipboardHistory"));
    EXPECT_EQ(p.setupProgress(), progress);
}

TEST_F(ShellPreferencesTest, LastSettingsPageNamingNoSectionReadsAsNone)
{
    defaults->set(ShellPreferences::lastSettingsPageKey, QStringLiteral("noSuchPage"));
    EXPECT_FALSE(preferences().lastSettingsPage());
}

TEST_F(ShellPreferencesTest, StaticBooleanReadersTreatAnAbsentKeyAsTrue)
{
    struct Case {
        const char* name;
        std::optional<vl::platform::DefaultsValue> stored;
        bool expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, true},
        {"false", false, false},
        {"true", true, true},
        {"zero", 0, false},
        {"text no", QStringLiteral("no"), false},
        {"data", QByteArray("x"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vl::test::TemporaryDefaults store;
        store->setOrRemove(ShellPreferences::sendsCrashReportsKey, c.stored);
        store->setOrRemove(ShellPreferences::showInDockAndSwitcherKey, c.stored);
        EXPECT_EQ(ShellPreferences::readSendsCrashReports(*store), c.expected);
        EXPECT_EQ(ShellPreferences::readShowInDockAndSwitcher(*store), c.expected);
    }
}

TEST_F(ShellPreferencesTest, ExistingUserIsOnboardedOrHasLaunchedAVersion)
{
    EXPECT_FALSE(ShellPreferences::isExistingUser(*defaults));
    defaults->set(ShellPreferences::lastLaunchedVersionKey, QString());
    EXPECT_TRUE(ShellPreferences::isExistingUser(*defaults));

    vl::test::TemporaryDefaults onboarded;
    onboarded->set(ShellPreferences::didCompleteOnboardingKey, true);
    EXPECT_TRUE(ShellPreferences::isExistingUser(*onboarded));

    vl::test::TemporaryDefaults versionAsNumber;
    versionAsNumber->set(ShellPreferences::lastLaunchedVersionKey, 3);
    EXPECT_FALSE(ShellPreferences::isExistingUser(*versionAsNumber));
}

TEST_F(ShellPreferencesTest, HiddenTabsReadKnownTabsAndTheCoachTabOnlyFromItsFlag)
{
    struct Case {
        const char* name;
        QStringList list;
        std::optional<bool> showsHotkeysTab;
        const char* expected;
    };
    const Case cases[] = {
        {"coach listed but shown", {"keyboardShortcutter", "emoji"}, true, "emoji"},
        {"coach not listed, never shown", {"emoji"}, std::nullopt, "emoji,keyboardShortcutter"},
        {"unknown and repeated dropped", {"nope", "timers", "timers"}, false, "keyboardShortcutter,timers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vl::test::TemporaryDefaults store;
        store->set(ShellPreferences::hiddenTabsKey, c.list);
        if (c.showsHotkeysTab)
            store->set(ShellPreferences::showsHotkeysTabKey, *c.showsHotkeysTab);
        EXPECT_EQ(text(ShellPreferences::readHiddenTabs(*store)), c.expected);
    }
    // A list holding something other than texts counts as absent.
    defaults->set(ShellPreferences::hiddenTabsKey,
                  vl::platform::DefaultsValue::Array{QStringLiteral("emoji"), vl::platform::DefaultsValue(4)});
    defaults->set(ShellPreferences::showsHotkeysTabKey, true);
    EXPECT_EQ(text(ShellPreferences::readHiddenTabs(*defaults)), "");
}

TEST_F(ShellPreferencesTest, TabOrderDropsUnknownAndRepeatedTabsAndAppendsTheRest)
{
    defaults->set(ShellPreferences::tabOrderKey,
                  QStringList{"translate", "gone", "clipboard", "translate", "search"});
    EXPECT_EQ(text(ShellPreferences::readTabOrder(*defaults)),
              "translate,clipboard,search,screengrabs,snippets,emoji,dictation,keyboardShortcutter,timers");
}

// ---- writing ----------------------------------------------------------------------------------

struct FlagProperty {
    const char* name;
    const QString* key;
    void (ShellPreferences::*set)(bool);
    bool (ShellPreferences::*get)() const;
    void (ShellPreferences::*changed)();
};

const FlagProperty kFlags[] = {
    {"didCompleteOnboarding", &ShellPreferences::didCompleteOnboardingKey, &ShellPreferences::setDidCompleteOnboarding,
     &ShellPreferences::didCompleteOnboarding, &ShellPreferences::didCompleteOnboardingChanged},
    {"didFillSettingsWindow", &ShellPreferences::didFillSettingsWindowKey, &ShellPreferences::setDidFillSettingsWindow,
     &ShellPreferences::didFillSettingsWindow, &ShellPreferences::didFillSettingsWindowChanged},
    {"takesCommandSpaceFromSpotlightOnLaunch", &ShellPreferences::takesCommandSpaceFromSpotlightOnLaunchKey,
     &ShellPreferences::setTakesCommandSpaceFromSpotlightOnLaunch,
     &ShellPreferences::takesCommandSpaceFromSpotlightOnLaunch,
     &ShellPreferences::takesCommandSpaceFromSpotlightOnLaunchChanged},
    {"foldsSettingsSidebarPlugins", &ShellPreferences::foldsSettingsSidebarPluginsKey,
     &ShellPreferences::setFoldsSettingsSidebarPlugins, &ShellPreferences::foldsSettingsSidebarPlugins,
     &ShellPreferences::foldsSettingsSidebarPluginsChanged},
    {"didRequestScreenRecording", &ShellPreferences::didRequestScreenRecordingKey,
     &ShellPreferences::setDidRequestScreenRecording, &ShellPreferences::didRequestScreenRecording,
     &ShellPreferences::didRequestScreenRecordingChanged},
    {"sendsCrashReports", &ShellPreferences::sendsCrashReportsKey, &ShellPreferences::setSendsCrashReports,
     &ShellPreferences::sendsCrashReports, &ShellPreferences::sendsCrashReportsChanged},
    {"didTurnOnAppSwitcherOnEveryDisplay", &ShellPreferences::didTurnOnAppSwitcherOnEveryDisplayKey,
     &ShellPreferences::setDidTurnOnAppSwitcherOnEveryDisplay, &ShellPreferences::didTurnOnAppSwitcherOnEveryDisplay,
     &ShellPreferences::didTurnOnAppSwitcherOnEveryDisplayChanged},
    {"showInDockAndSwitcher", &ShellPreferences::showInDockAndSwitcherKey, &ShellPreferences::setShowInDockAndSwitcher,
     &ShellPreferences::showInDockAndSwitcher, &ShellPreferences::showInDockAndSwitcherChanged},
};

TEST_F(ShellPreferencesTest, FlagsAreWrittenOnEveryAssignmentAndAnnouncedOnlyOnChange)
{
    for (const FlagProperty& flag : kFlags) {
        SCOPED_TRACE(flag.name);
        ShellPreferences& p = preferences();
        QSignalSpy changed(&p, flag.changed);
        const bool flipped = !(p.*flag.get)();

        (p.*flag.set)(flipped);
        (p.*flag.set)(flipped);
        EXPECT_EQ((p.*flag.get)(), flipped);
        EXPECT_EQ(defaults.writes(*flag.key), 2);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(defaults->strictBool(*flag.key), flipped);

        // The unchanged value is written too: an explicit choice of the default is kept.
        (p.*flag.set)(!flipped);
        (p.*flag.set)(!flipped);
        EXPECT_EQ(defaults.writes(*flag.key), 4);
        EXPECT_EQ(changed.count(), 2);
        EXPECT_EQ(defaults->strictBool(*flag.key), !flipped);
        EXPECT_EQ(defaults.totalWrites(), 4) << "only the flag's own key is written";
    }
}

TEST_F(ShellPreferencesTest, LastLaunchedVersionIsWrittenOnEveryAssignmentAndRemovedForNone)
{
    ShellPreferences& p = preferences();
    QSignalSpy changed(&p, &ShellPreferences::lastLaunchedVersionChanged);
    p.setLastLaunchedVersion(QStringLiteral("3.0"));
    p.setLastLaunchedVersion(QStringLiteral("3.0"));
    EXPECT_EQ(defaults.writes(ShellPreferences::lastLaunchedVersionKey), 2);
    EXPECT_EQ(changed.count(), 1);
    p.setLastLaunchedVersion(std::nullopt);
    EXPECT_FALSE(defaults->contains(ShellPreferences::lastLaunchedVersionKey));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ShellPreferencesTest, EnabledCapabilitiesAreWrittenSortedAsText)
{
    ShellPreferences& p = preferences({});
    // Case order (quickSearch, clipboardHistory, dictation, windowManagement) is not text order.
    p.setStoredEnabledCapabilities(
        capabilities({Capability::windowManagement, Capability::quickSearch, Capability::dictation,
                      Capability::clipboardHistory}));
    EXPECT_EQ(defaults->stringArray(ShellPreferences::enabledCapabilitiesKey),
              (QStringList{"clipboardHistory", "dictation", "quickSearch", "windowManagement"}));

    p.setStoredEnabledCapabilities(vl::test::allCapabilities());
    EXPECT_EQ(defaults->stringArray(ShellPreferences::enabledCapabilitiesKey),
              (QStringList{"clipboardHistory", "dictation", "emojiPicker", "keyboardShortcutter", "keystrokes",
                           "quickSearch", "screenshotTools", "snippets", "timer", "translation",
                           "windowManagement"}));
}

TEST_F(ShellPreferencesTest, SetEnabledKeepsAlwaysOnAndDropsWhatThisSystemCannotRun)
{
    ShellPreferences& p = preferences(capabilities({Capability::quickSearch, Capability::snippets}), 14);
    QSignalSpy changed(&p, &ShellPreferences::storedEnabledCapabilitiesChanged);

    p.setEnabled(Capability::quickSearch, false); // always on
    EXPECT_EQ(text(p.storedEnabledCapabilities()), "quickSearch,snippets");
    EXPECT_EQ(defaults.writes(ShellPreferences::enabledCapabilitiesKey), 1) << "written although unchanged";
    EXPECT_EQ(changed.count(), 0);

    p.setEnabled(Capability::translation, true); // needs macOS 15
    EXPECT_EQ(text(p.storedEnabledCapabilities()), "quickSearch,snippets");

    p.setEnabled(Capability::timer, true);
    p.setEnabled(Capability::snippets, false);
    EXPECT_EQ(text(p.storedEnabledCapabilities()), "quickSearch,timer");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(defaults->stringArray(ShellPreferences::enabledCapabilitiesKey), (QStringList{"quickSearch", "timer"}));
}

TEST_F(ShellPreferencesTest, HiddenTabsWriteTheCoachTabOnlyAsItsFlagAndTheRestSorted)
{
    ShellPreferences& p = preferences();
    p.setHiddenTabs({});
    EXPECT_EQ(defaults->strictBool(ShellPreferences::showsHotkeysTabKey), true);
    EXPECT_EQ(defaults->stringArray(ShellPreferences::hiddenTabsKey), QStringList{});

    p.setHiddenTabs({QuickSearchTab{"translate"}, kCoach, QuickSearchTab{"clipboard"}, QuickSearchTab{"emoji"}});
    EXPECT_EQ(defaults->strictBool(ShellPreferences::showsHotkeysTabKey), false);
    EXPECT_EQ(defaults->stringArray(ShellPreferences::hiddenTabsKey),
              (QStringList{"clipboard", "emoji", "translate"}));

    // What was written reads back as the same set at the next launch.
    EXPECT_EQ(text(ShellPreferences::readHiddenTabs(*defaults.reopened())), text(p.hiddenTabs()));
}

TEST_F(ShellPreferencesTest, SetTabShownWritesOnEveryCallAndAnnouncesTheTabListsOnChange)
{
    ShellPreferences& p = preferences();
    QSignalSpy hiddenChanged(&p, &ShellPreferences::hiddenTabsChanged);
    QSignalSpy tabsChanged(&p, &ShellPreferences::quickSearchTabsChanged);
    p.setTabShown(kCoach, true);
    p.setTabShown(kCoach, true);
    p.setTabShown(QuickSearchTab{"emoji"}, false);
    EXPECT_EQ(text(p.hiddenTabs()), "emoji");
    EXPECT_EQ(hiddenChanged.count(), 2);
    EXPECT_EQ(tabsChanged.count(), 2);
    EXPECT_EQ(defaults.writes(ShellPreferences::hiddenTabsKey), 3);
    EXPECT_EQ(defaults->strictBool(ShellPreferences::showsHotkeysTabKey), true);
}

TEST_F(ShellPreferencesTest, TabOrderIsWrittenInTheUsersOrderAndRemovedWhenDefault)
{
    ShellPreferences& p = preferences();
    const QStringList custom{"translate", "search", "clipboard", "screengrabs", "snippets",
                             "emoji",     "dictation", "keyboardShortcutter", "timers"};
    p.setTabOrder(tabs(custom));
    EXPECT_EQ(defaults->stringArray(ShellPreferences::tabOrderKey), custom);
    EXPECT_EQ(text(ShellPreferences::readTabOrder(*defaults.reopened())), text(tabs(custom)));

    p.setTabOrder(tabs(kAllTabs));
    EXPECT_FALSE(defaults->contains(ShellPreferences::tabOrderKey));
    EXPECT_EQ(text(ShellPreferences::readTabOrder(*defaults.reopened())), text(tabs(kAllTabs)));
}

TEST_F(ShellPreferencesTest, MovingTabsFollowsAListViewsMove)
{
    struct Case {
        const char* name;
        std::set<int> positions;
        int destination;
        const char* expected; // empty: nothing assigned
    };
    const Case cases[] = {
        {"first after second", {0}, 2, "clipboard,search,screengrabs,snippets,emoji,dictation,keyboardShortcutter,timers,translate"},
        {"two to the end", {1, 3}, 9, "search,screengrabs,emoji,dictation,keyboardShortcutter,timers,translate,clipboard,snippets"},
        {"two to the front", {4, 8}, 0, "emoji,translate,search,clipboard,screengrabs,snippets,dictation,keyboardShortcutter,timers"},
        {"block around its own place", {2, 4}, 4, "search,clipboard,snippets,screengrabs,emoji,dictation,keyboardShortcutter,timers,translate"},
        {"onto itself", {3}, 3, ""},
        {"no positions", {}, 0, ""},
        {"position equal to the count", {9}, 0, ""},
        {"negative position", {-1}, 0, ""},
        {"destination beyond the end", {0}, 10, ""},
        {"negative destination", {0}, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->remove(ShellPreferences::tabOrderKey);
        ShellPreferences& p = preferences();
        QSignalSpy changed(&p, &ShellPreferences::tabOrderChanged);
        p.moveTabs(c.positions, c.destination);
        if (std::string(c.expected).empty()) {
            EXPECT_EQ(text(p.tabOrder()), text(tabs(kAllTabs)));
            EXPECT_EQ(defaults.writes(ShellPreferences::tabOrderKey), 0);
            EXPECT_EQ(changed.count(), 0);
        } else {
            EXPECT_EQ(text(p.tabOrder()), c.expected);
            EXPECT_EQ(defaults.writes(ShellPreferences::tabOrderKey), 1);
            EXPECT_EQ(changed.count(), 1);
        }
    }
}

TEST_F(ShellPreferencesTest, MovingOneTabIsClampedToTheList)
{
    struct Case {
        const char* tab;
        int places;
        const char* expectedStart; // the first three tabs, or the last three for "end" cases
        bool atEnd;
    };
    const Case cases[] = {
        {"search", 1, "clipboard,search,screengrabs", false},
        {"search", 50, "timers,translate,search", true},
        {"screengrabs", -2, "screengrabs,search,clipboard", false},
        {"search", -1, "search,clipboard,screengrabs", false},
        {"translate", 1, "keyboardShortcutter,timers,translate", true},
        {"search", std::numeric_limits<int>::max(), "timers,translate,search", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tab) + " by " + std::to_string(c.places));
        defaults->remove(ShellPreferences::tabOrderKey);
        ShellPreferences& p = preferences();
        p.moveTab(QuickSearchTab{QString::fromUtf8(c.tab)}, c.places);
        const auto& order = p.tabOrder();
        ASSERT_EQ(order.size(), size_t(kAllTabs.size()));
        const auto first = c.atEnd ? order.end() - 3 : order.begin();
        EXPECT_EQ(text(std::vector<QuickSearchTab>(first, first + 3)), c.expectedStart);
    }
    // Unknown tab: nothing happens.
    defaults->remove(ShellPreferences::tabOrderKey);
    ShellPreferences& p = preferences();
    p.moveTab(QuickSearchTab{QStringLiteral("nope")}, 1);
    EXPECT_EQ(defaults.totalWrites(), 0);
}

TEST_F(ShellPreferencesTest, SetupProgressIsWrittenOnlyWhenItChanges)
{
    ShellPreferences& p = preferences();
    QSignalSpy changed(&p, &ShellPreferences::setupProgressChanged);
    SetupProgress progress;
    progress.step = QStringLiteral("welcome");
    p.setSetupProgress(progress);
    p.setSetupProgress(progress);
    EXPECT_EQ(defaults.writes(ShellPreferences::setupProgressKey), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(SetupProgress::load(*defaults, ShellPreferences::setupProgressKey), progress);

    p.setSetupProgress(SetupProgress{});
    EXPECT_FALSE(defaults->contains(ShellPreferences::setupProgressKey));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ShellPreferencesTest, LastSettingsPageIsWrittenOnlyWhenItsTokenChanges)
{
    ShellPreferences& p = preferences();
    QSignalSpy changed(&p, &ShellPreferences::lastSettingsPageChanged);
    p.setLastSettingsPage(SettingsSection(QStringLiteral("snippets")));
    EXPECT_EQ(defaults->string(ShellPreferences::lastSettingsPageKey), QStringLiteral("snippets"));

    // The same page under another title: neither written nor announced.
    p.setLastSettingsPage(SettingsSection(QStringLiteral("snippets"), QStringLiteral("Other"), QStringLiteral("star")));
    EXPECT_EQ(defaults.writes(ShellPreferences::lastSettingsPageKey), 1);
    EXPECT_EQ(changed.count(), 1);

    p.setLastSettingsPage(std::nullopt);
    EXPECT_FALSE(defaults->contains(ShellPreferences::lastSettingsPageKey));
    EXPECT_EQ(changed.count(), 2);
    p.setLastSettingsPage(std::nullopt);
    EXPECT_EQ(defaults.writes(ShellPreferences::lastSettingsPageKey), 2);
    EXPECT_EQ(changed.count(), 2);
}

// ---- reload -----------------------------------------------------------------------------------

TEST_F(ShellPreferencesTest, ReloadReadsTheSynchronisedSubsetAndWritesNothingBack)
{
    ShellPreferences& p = preferences(capabilities({Capability::quickSearch, Capability::timer}));
    // What a settings sync wrote meanwhile.
    defaults->set(ShellPreferences::showInDockAndSwitcherKey, false);
    defaults->remove(ShellPreferences::enabledCapabilitiesKey);
    defaults->set(ShellPreferences::hiddenTabsKey, QStringList{"emoji"});
    defaults->set(ShellPreferences::showsHotkeysTabKey, true);
    defaults->set(ShellPreferences::tabOrderKey, QStringList{"timers"});
    // Values outside the subset that reload must not pick up.
    defaults->set(ShellPreferences::didCompleteOnboardingKey, true);
    defaults->set(ShellPreferences::sendsCrashReportsKey, false);
    defaults->set(ShellPreferences::lastSettingsPageKey, QStringLiteral("snippets"));
    defaults->set(ShellPreferences::lastLaunchedVersionKey, QStringLiteral("9"));
    SetupProgress progress;
    progress.step = QStringLiteral("done");
    SetupProgress::store(*defaults, ShellPreferences::setupProgressKey, progress);
    defaults.resetWrites();

    QSignalSpy dock(&p, &ShellPreferences::showInDockAndSwitcherChanged);
    QSignalSpy enabled(&p, &ShellPreferences::storedEnabledCapabilitiesChanged);
    QSignalSpy order(&p, &ShellPreferences::tabOrderChanged);
    p.reload();

    EXPECT_EQ(defaults.totalWrites(), 0);
    EXPECT_FALSE(p.isReloading());
    EXPECT_FALSE(p.showInDockAndSwitcher());
    // Absent list: the on-by-default capabilities (the always-on one among them).
    EXPECT_EQ(text(p.storedEnabledCapabilities()),
              "clipboardHistory,dictation,keyboardShortcutter,quickSearch,screenshotTools,snippets,windowManagement");
    EXPECT_EQ(text(p.hiddenTabs()), "emoji");
    EXPECT_EQ(p.tabOrder().front().rawValue, QStringLiteral("timers"));
    EXPECT_EQ(dock.count(), 1);
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_EQ(order.count(), 1);

    EXPECT_FALSE(p.didCompleteOnboarding());
    EXPECT_TRUE(p.sendsCrashReports());
    EXPECT_FALSE(p.lastSettingsPage());
    EXPECT_FALSE(p.lastLaunchedVersion());
    EXPECT_TRUE(p.setupProgress().isEmpty());

    // After the reload, assignments write again.
    p.setShowInDockAndSwitcher(false);
    EXPECT_EQ(defaults.writes(ShellPreferences::showInDockAndSwitcherKey), 1);
}

TEST_F(ShellPreferencesTest, ReloadNormalisesAStoredListAndTreatsNonTextListsAsAbsent)
{
    {
        ShellPreferences& p = preferences({}, 14);
        defaults->set(ShellPreferences::enabledCapabilitiesKey, QStringList{"translation", "snippets", "bogus"});
        p.reload();
        EXPECT_EQ(text(p.storedEnabledCapabilities()), "quickSearch,snippets");
    }
    {
        ShellPreferences& p = preferences({});
        defaults->set(ShellPreferences::enabledCapabilitiesKey,
                      vl::platform::DefaultsValue::Array{QStringLiteral("timer"), vl::platform::DefaultsValue(true)});
        p.reload();
        EXPECT_FALSE(p.storedEnabledCapabilities().contains(Capability::timer));
        EXPECT_TRUE(p.storedEnabledCapabilities().contains(Capability::snippets));
    }
}

// ---- tab lists ----------------------------------------------------------------------------------

TEST_F(ShellPreferencesTest, TabListsFollowEnabledCapabilitiesHiddenTabsAndOrder)
{
    ShellPreferences& p = preferences(capabilities({Capability::quickSearch, Capability::snippets,
                                                    Capability::emojiPicker, Capability::timer}));
    QSignalSpy tabsChanged(&p, &ShellPreferences::quickSearchTabsChanged);
    EXPECT_EQ(text(p.visibleQuickSearchTabs()), "search,snippets,emoji,timers");

    p.moveTab(QuickSearchTab{QStringLiteral("timers")}, -100);
    p.setTabShown(QuickSearchTab{QStringLiteral("search")}, false);
    p.setEnabled(Capability::emojiPicker, false);
    EXPECT_EQ(tabsChanged.count(), 3);
    EXPECT_EQ(text(p.visibleQuickSearchTabs()), "timers,snippets");
    EXPECT_EQ(p.defaultQuickSearchTab().rawValue, QStringLiteral("timers"));
    // The current tab stays in the bar while hidden.
    EXPECT_EQ(text(p.quickSearchTabBarTabs(QuickSearchTab::search())), "timers,search,snippets");
}

TEST_F(ShellPreferencesTest, AssignmentOffTheMainThreadStopsTheProcess)
{
    ShellPreferences& p = preferences();
    EXPECT_DEATH(
        {
            std::thread worker([&p] { p.setDidCompleteOnboarding(true); });
            worker.join();
        },
        "must be called on the main thread");
}

} // namespace
