#include "foundation/preference_migrations.h"
#include "foundation/preferences_test_support.h"
#include "foundation/shell_preferences.h"

#include "support/log.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace vl::core;
using namespace vl::foundation;
namespace Migrations = vl::foundation::PreferencesMigrations;
using vl::platform::DefaultsValue;
using vl::test::capabilities;
using vl::test::text;

namespace {

constexpr quint32 kCommand = ShortcutBinding::commandMask;
constexpr quint32 kShift = ShortcutBinding::shiftMask;
constexpr quint32 kOption = ShortcutBinding::optionMask;
constexpr quint32 kControl = ShortcutBinding::controlMask;

const ShortcutBinding kRecordScreen{23, kShift | kCommand, QStringLiteral("⇧⌘5")};

const QStringList kAllCapabilityIdentifiers{
    "clipboardHistory", "dictation", "emojiPicker", "keyboardShortcutter", "keystrokes", "quickSearch",
    "screenshotTools", "snippets", "timer", "translation", "windowManagement"};

class PreferenceMigrationsTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::registerPreferencesCatalog(); }
    vl::test::TemporaryDefaults defaults;
};

// The bindings as another owner would hold them; records the one write the migrations make.
class FakeBindings : public MigrationShortcutBindings {
public:
    ShortcutBindingMap capability;
    ShortcutBindingMap window;
    int sets = 0;

    ShortcutBindingMap capabilityShortcuts() const override { return capability; }
    ShortcutBindingMap windowShortcuts() const override { return window; }
    void setCapabilityBinding(const ShortcutBinding& binding, CapabilityShortcut shortcut) override
    {
        ++sets;
        capability.insert_or_assign(toString(shortcut), binding);
    }
};

QByteArray bindingsJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject bindingObject(quint32 keyCode, quint32 modifiers, const QString& name)
{
    return ShortcutBinding{keyCode, modifiers, name}.toJson().toObject();
}

// ---- version run ----------------------------------------------------------------------------

TEST_F(PreferenceMigrationsTest, VersionRunWithTheProductsEmptyTableWritesNothing)
{
    EXPECT_TRUE(Migrations::steps().empty());
    Migrations::run(Migrations::steps(), *defaults);
    EXPECT_EQ(defaults.totalWrites(), 0);
}

TEST_F(PreferenceMigrationsTest, VersionRunCopiesRenamedKeysOfPendingStepsInVersionOrder)
{
    defaults->set(Migrations::preferencesVersionKey, 1);
    defaults->set(QStringLiteral("a.old"), QStringLiteral("from a"));
    defaults->set(QStringLiteral("b.old"), 7);
    defaults->set(QStringLiteral("b.new"), 8);
    defaults->set(QStringLiteral("done.old"), true);
    const std::vector<Migrations::VersionedStep> steps{
        {3, {{QStringLiteral("a.new"), QStringLiteral("a.newer")}}},
        {2, {{QStringLiteral("a.old"), QStringLiteral("a.new")}, {QStringLiteral("b.old"), QStringLiteral("b.new")},
             {QStringLiteral("missing.old"), QStringLiteral("missing.new")}}},
        {1, {{QStringLiteral("done.old"), QStringLiteral("done.new")}}},
    };
    Migrations::run(steps, *defaults);

    EXPECT_EQ(defaults->string(QStringLiteral("a.new")), QStringLiteral("from a"));
    // Step 3 ran after step 2 although listed first: the value travelled on.
    EXPECT_EQ(defaults->string(QStringLiteral("a.newer")), QStringLiteral("from a"));
    EXPECT_EQ(defaults->string(QStringLiteral("a.old")), QStringLiteral("from a")) << "the old key stays";
    EXPECT_EQ(defaults->integerValue(QStringLiteral("b.new")), 8) << "a value under the new key wins";
    EXPECT_FALSE(defaults->contains(QStringLiteral("missing.new")));
    EXPECT_FALSE(defaults->contains(QStringLiteral("done.new"))) << "step 1 was applied before";
    EXPECT_EQ(defaults->integerValue(Migrations::preferencesVersionKey), 3);

    defaults.resetWrites();
    Migrations::run(steps, *defaults);
    EXPECT_EQ(defaults.totalWrites(), 0);
}

// ---- enabled capabilities --------------------------------------------------------------------

TEST_F(PreferenceMigrationsTest, FreshInstallEnablesTheDefaultsWithoutWritingAList)
{
    const auto enabled = Migrations::runBeforePreferences(*defaults, PluginCompatibility{15});
    EXPECT_EQ(text(enabled),
              "clipboardHistory,dictation,keyboardShortcutter,quickSearch,screenshotTools,snippets,windowManagement");
    EXPECT_FALSE(defaults->contains(ShellPreferences::enabledCapabilitiesKey));
    EXPECT_EQ(defaults->stringArray(Migrations::knownCapabilitiesKey), kAllCapabilityIdentifiers);
    EXPECT_EQ(defaults->strictBool(Migrations::didMoveQuickSearchSwitchToSearchTabKey), true);
    EXPECT_FALSE(defaults->contains(ShellPreferences::hiddenTabsKey));
}

TEST_F(PreferenceMigrationsTest, OnboardedWithoutAListEnablesAllButTheOptInOnesAndWritesThem)
{
    struct Case {
        int macOS;
        QStringList expected;
    };
    const Case cases[] = {
        {15, {"clipboardHistory", "dictation", "keyboardShortcutter", "quickSearch", "screenshotTools", "snippets",
              "timer", "windowManagement"}},
        {14, {"clipboardHistory", "dictation", "keyboardShortcutter", "quickSearch", "screenshotTools", "snippets",
              "timer", "windowManagement"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macOS);
        vl::test::TemporaryDefaults store;
        store->set(ShellPreferences::didCompleteOnboardingKey, true);
        const auto enabled = Migrations::addNewCapabilities(*store, PluginCompatibility{c.macOS});
        EXPECT_EQ(store->stringArray(ShellPreferences::enabledCapabilitiesKey), c.expected);
        EXPECT_EQ(text(enabled), c.expected.join(QLatin1Char(',')).toStdString());
    }
}

TEST_F(PreferenceMigrationsTest, OldListWithoutKnownListAddsCapabilitiesNewSinceThen)
{
    struct Case {
        const char* name;
        bool onboarded;
        QStringList expected;
    };
    // The installation knew the initial five; ScreenGrabs, Snippets, Timers, Emoji, Translation and
    // Keystrokes are new to it. Dictation was turned off and stays off.
    const Case cases[] = {
        {"not onboarded: only the on-by-default ones", false,
         {"clipboardHistory", "quickSearch", "screenshotTools", "snippets"}},
        {"onboarded: all but the opt-in ones", true,
         {"clipboardHistory", "quickSearch", "screenshotTools", "snippets", "timer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vl::test::TemporaryDefaults store;
        store->set(ShellPreferences::enabledCapabilitiesKey, QStringList{"quickSearch", "clipboardHistory", "retired"});
        store->set(ShellPreferences::didCompleteOnboardingKey, c.onboarded);
        Migrations::addNewCapabilities(*store, PluginCompatibility{15});
        EXPECT_EQ(store->stringArray(ShellPreferences::enabledCapabilitiesKey), c.expected);
        EXPECT_EQ(store->stringArray(Migrations::knownCapabilitiesKey), kAllCapabilityIdentifiers);

        // The next launch switches nothing on: what the user turns off stays off.
        store->set(ShellPreferences::enabledCapabilitiesKey, QStringList{"quickSearch"});
        EXPECT_EQ(text(Migrations::addNewCapabilities(*store, PluginCompatibility{15})), "quickSearch");
    }
}

TEST_F(PreferenceMigrationsTest, ListLackingAKnownCapabilityStaysWithoutIt)
{
    defaults->set(ShellPreferences::enabledCapabilitiesKey, QStringList{"snippets"});
    defaults->set(Migrations::knownCapabilitiesKey, QStringList{"snippets", "clipboardHistory", "quickSearch"});
    const auto enabled = Migrations::addNewCapabilities(*defaults, PluginCompatibility{15});
    // Unknown to the list: dictation, window manager, coach and ScreenGrabs are new and on by
    // default; clipboard history was known and is not listed, so it stays off.
    EXPECT_EQ(text(enabled),
              "dictation,keyboardShortcutter,quickSearch,screenshotTools,snippets,windowManagement");
}

TEST_F(PreferenceMigrationsTest, ListsHoldingNonTextsCountAsAbsent)
{
    defaults->set(ShellPreferences::enabledCapabilitiesKey,
                  DefaultsValue::Array{QStringLiteral("snippets"), DefaultsValue(1)});
    defaults->set(Migrations::knownCapabilitiesKey, DefaultsValue::Array{DefaultsValue(false)});
    const auto enabled = Migrations::addNewCapabilities(*defaults, PluginCompatibility{15});
    EXPECT_EQ(text(enabled),
              "clipboardHistory,dictation,keyboardShortcutter,quickSearch,screenshotTools,snippets,windowManagement");
    // Counted as absent on a user who has not finished onboarding: the list is left as it is.
    EXPECT_EQ(defaults->array(ShellPreferences::enabledCapabilitiesKey)->size(), 2);
}

TEST_F(PreferenceMigrationsTest, MergeWithoutAnEnabledListIsEverythingButTheExcluded)
{
    EXPECT_EQ(text(Migrations::mergeEnabledCapabilities(std::nullopt, QStringList{"timer"},
                                                        Migrations::optInCapabilities())),
              "clipboardHistory,dictation,keyboardShortcutter,quickSearch,screenshotTools,snippets,timer,"
              "windowManagement");
    EXPECT_EQ(text(Migrations::offByDefaultCapabilities()), "emojiPicker,keystrokes,timer,translation");
}

// ---- the Quick Search switch ---------------------------------------------------------------------

TEST_F(PreferenceMigrationsTest, QuickSearchSwitchBecomesAHiddenSearchTabOnce)
{
    defaults->set(ShellPreferences::enabledCapabilitiesKey, QStringList{"snippets"});
    defaults->set(ShellPreferences::hiddenTabsKey, QStringList{"timers"});
    Migrations::moveQuickSearchSwitchToSearchTab(*defaults);
    EXPECT_EQ(defaults->stringArray(ShellPreferences::hiddenTabsKey), (QStringList{"search", "timers"}));
    EXPECT_EQ(defaults->strictBool(ShellPreferences::takesCommandSpaceFromSpotlightOnLaunchKey), true);
    EXPECT_EQ(defaults->strictBool(Migrations::didMoveQuickSearchSwitchToSearchTabKey), true);

    // The user shows the Search tab again and gives Command-Space back: never undone.
    defaults->set(ShellPreferences::hiddenTabsKey, QStringList{});
    defaults->set(ShellPreferences::takesCommandSpaceFromSpotlightOnLaunchKey, false);
    defaults.resetWrites();
    Migrations::moveQuickSearchSwitchToSearchTab(*defaults);
    EXPECT_EQ(defaults.totalWrites(), 0);
    EXPECT_EQ(defaults->stringArray(ShellPreferences::hiddenTabsKey), QStringList{});
}

TEST_F(PreferenceMigrationsTest, QuickSearchSwitchLeavesAUserWithQuickSearchOnAlone)
{
    for (const std::optional<QStringList>& list : {std::optional<QStringList>(QStringList{"quickSearch"}),
                                                   std::optional<QStringList>()}) {
        vl::test::TemporaryDefaults store;
        if (list)
            store->set(ShellPreferences::enabledCapabilitiesKey, *list);
        store.resetWrites();
        Migrations::moveQuickSearchSwitchToSearchTab(*store);
        EXPECT_EQ(store.totalWrites(), 1);
        EXPECT_EQ(store.writes(Migrations::didMoveQuickSearchSwitchToSearchTabKey), 1);
    }
}

// ---- the Dock preference and obsolete keys ----------------------------------------------------------

TEST_F(PreferenceMigrationsTest, DockPreferenceIsCopiedFromTheFirstOlderStoreHoldingIt)
{
    vl::test::TemporaryDefaults empty, older, oldest;
    older->set(ShellPreferences::showInDockAndSwitcherKey, false);
    oldest->set(ShellPreferences::showInDockAndSwitcherKey, true);
    Migrations::copyShowInDockAndSwitcher({&*empty, &*older, &*oldest}, *defaults);
    EXPECT_EQ(defaults->strictBool(ShellPreferences::showInDockAndSwitcherKey), false);

    // A value already held is never replaced.
    Migrations::copyShowInDockAndSwitcher({&*oldest}, *defaults);
    EXPECT_EQ(defaults->strictBool(ShellPreferences::showInDockAndSwitcherKey), false);
}

TEST_F(PreferenceMigrationsTest, ObsoleteKeysAreRemoved)
{
    defaults->set(QStringLiteral("selectedNotificationChannels"), QStringList{"banner"});
    defaults->set(QStringLiteral("plugin.screencast.addsToScreenshots"), true);
    defaults->set(QStringLiteral("plugin.screencast.keeps"), true);
    Migrations::removeObsoleteKeys(*defaults);
    EXPECT_EQ(defaults->keys(), QStringList{"plugin.screencast.keeps"});
}

// ---- capability shortcuts ------------------------------------------------------------------------

TEST_F(PreferenceMigrationsTest, NewShortcutWhoseDefaultIsTakenGetsNoBindingButBecomesKnown)
{
    // A map stored before the screenshot shortcuts existed; the user put ⇧⌘2 on Quick Search and
    // an old entry sits under the area shortcut.
    ShortcutBindingMap stored{
        {"quickSearch", ShortcutBinding{19, kShift | kCommand, QStringLiteral("custom ⇧⌘2")}},
        {"screenshotArea", ShortcutBinding{0, kControl | kOption, QStringLiteral("⌃⌥A")}},
        {"retiredShortcut", ShortcutBinding{1, kCommand, QStringLiteral("⌘S")}},
    };
    const auto result = Migrations::addNewCapabilityShortcuts(stored, *defaults);
    EXPECT_TRUE(result.changed);
    ShortcutBindingMap expected = stored;
    expected.emplace("cancelDictation", ShortcutBinding{53, 0, QStringLiteral("Escape")});
    expected.emplace("screenshotScreenAndEdit", ShortcutBinding{20, kShift | kCommand, QStringLiteral("⇧⌘3")});
    expected.insert_or_assign("screenshotArea", ShortcutBinding{21, kShift | kCommand, QStringLiteral("⇧⌘4")});
    expected.emplace("screencast", kRecordScreen);
    EXPECT_EQ(result.bindings, expected) << "screenshotScreen's ⇧⌘2 is taken, whatever its display name";

    Migrations::recordKnownCapabilityShortcuts(*defaults);
    const QStringList known = defaults->stringArray(Migrations::knownCapabilityShortcutsKey).value_or(QStringList{});
    EXPECT_TRUE(known.contains(QStringLiteral("screenshotScreen")));
    EXPECT_TRUE(known.contains(QStringLiteral("screenshotArea")));
    EXPECT_FALSE(known.contains(QStringLiteral("screenshotAreaAndEdit")));
    QStringList sorted = known;
    sorted.sort();
    EXPECT_EQ(known, sorted);
    EXPECT_EQ(known.size(), 17);

    // Offered once: the next launch gives nothing, even when the combination is free again.
    stored.erase("quickSearch");
    const auto again = Migrations::addNewCapabilityShortcuts(stored, *defaults);
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(again.bindings, stored);
}

TEST_F(PreferenceMigrationsTest, KnownListWithUnknownTextsStillCountsItsKnownShortcuts)
{
    defaults->set(Migrations::knownCapabilityShortcutsKey,
                  QStringList{"quickSearch", "clipboardHistory", "dictation", "cancelDictation", "screenshotScreen",
                              "screenshotScreenAndEdit", "screenshotArea", "bogus"});
    const auto result = Migrations::addNewCapabilityShortcuts({}, *defaults);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.bindings, (ShortcutBindingMap{{"screencast", kRecordScreen}}));
}

// ---- the record-screen shortcut --------------------------------------------------------------------

TEST_F(PreferenceMigrationsTest, RecordScreenShortcutIsGivenOnlyWhenItsCombinationIsFree)
{
    struct Case {
        const char* name;
        ShortcutBindingMap capability;
        ShortcutBindingMap window;
        int expectedSets;
    };
    const ShortcutBinding sameKeysOtherName{23, kShift | kCommand, QStringLiteral("Record")};
    const Case cases[] = {
        {"free", {{"quickSearch", ShortcutBinding{49, kCommand, "⌘ Space"}}}, {}, 1},
        {"a window action uses it", {}, {{"maximize", sameKeysOtherName}}, 0},
        {"another capability shortcut uses it", {{"snippets", sameKeysOtherName}}, {}, 0},
        {"it already has it", {{"screencast", sameKeysOtherName}}, {}, 0},
        {"it has another binding", {{"screencast", ShortcutBinding{1, kControl, "⌃S"}}}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vl::test::TemporaryDefaults store;
        FakeBindings bindings;
        bindings.capability = c.capability;
        bindings.window = c.window;
        Migrations::giveRecordScreenShortcut(*store, bindings);
        EXPECT_EQ(bindings.sets, c.expectedSets);
        if (c.expectedSets) {
            EXPECT_EQ(bindings.capability.at("screencast"), kRecordScreen);
        }
        EXPECT_EQ(store->strictBool(Migrations::didGiveRecordScreenShortcutKey), true);

        // Never tried again, even once the combination is free.
        FakeBindings freed;
        Migrations::giveRecordScreenShortcut(*store, freed);
        EXPECT_EQ(freed.sets, 0);
    }
}

// ---- the stored bindings view --------------------------------------------------------------------------

TEST_F(PreferenceMigrationsTest, StoredBindingsWithNothingStoredUseTheDefaultsAndWriteNoMap)
{
    auto bindings = StoredMigrationShortcutBindings::load(*defaults);
    EXPECT_EQ(bindings.capabilityShortcuts(), StoredMigrationShortcutBindings::defaultCapabilityShortcuts());
    EXPECT_EQ(bindings.capabilityShortcuts().size(), 8u);
    EXPECT_TRUE(bindings.windowShortcuts().empty());
    EXPECT_FALSE(defaults->contains(StoredMigrationShortcutBindings::capabilityShortcutsKey));
    EXPECT_EQ(defaults->stringArray(Migrations::knownCapabilityShortcutsKey)->size(), 17);
}

TEST_F(PreferenceMigrationsTest, StoredBindingsPassThroughTheNewShortcutStepAndAreSavedOnce)
{
    QJsonObject stored;
    stored.insert("quickSearch", bindingObject(49, kCommand, QStringLiteral("⌘ Space")));
    stored.insert("laterShortcut", bindingObject(2, kCommand, QStringLiteral("⌘D")));
    defaults->set(StoredMigrationShortcutBindings::capabilityShortcutsKey, bindingsJson(stored));

    auto bindings = StoredMigrationShortcutBindings::load(*defaults);
    EXPECT_EQ(bindings.capabilityShortcuts().count("laterShortcut"), 1u) << "entries of later versions survive";
    EXPECT_EQ(bindings.capabilityShortcuts().at("screencast"), kRecordScreen);
    const auto saved = StoredMigrationShortcutBindings::loadMap(*defaults, StoredMigrationShortcutBindings::capabilityShortcutsKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, bindings.capabilityShortcuts());
    EXPECT_EQ(defaults.writes(StoredMigrationShortcutBindings::capabilityShortcutsKey), 2); // the test's and the save

    // Second launch: everything known, nothing saved.
    defaults.resetWrites();
    StoredMigrationShortcutBindings::load(*defaults);
    EXPECT_EQ(defaults.writes(StoredMigrationShortcutBindings::capabilityShortcutsKey), 0);

    // The record-screen step writes through the view.
    defaults->remove(StoredMigrationShortcutBindings::capabilityShortcutsKey);
    auto fresh = StoredMigrationShortcutBindings::load(*defaults);
    fresh.setCapabilityBinding(ShortcutBinding{1, kControl, QStringLiteral("⌃S")}, CapabilityShortcut::screencast);
    EXPECT_EQ(StoredMigrationShortcutBindings::loadMap(*defaults, StoredMigrationShortcutBindings::capabilityShortcutsKey)
                  ->at("screencast"),
              (ShortcutBinding{1, kControl, QStringLiteral("⌃S")}));
}

TEST_F(PreferenceMigrationsTest, UnreadableStoredMapsFallBackToDefaultsAndStayStored)
{
    QJsonObject lacksName;
    lacksName.insert("quickSearch", QJsonObject{{"keyCode", 1}, {"modifiers", 256}});
    const DefaultsValue cases[] = {
        DefaultsValue(bindingsJson(lacksName)),
        DefaultsValue(QStringLiteral("{}")), // a string, not data
        DefaultsValue(QByteArray("[")),
    };
    for (const DefaultsValue& value : cases) {
        vl::test::TemporaryDefaults store;
        store->set(StoredMigrationShortcutBindings::capabilityShortcutsKey, value);
        store->set(StoredMigrationShortcutBindings::windowShortcutsKey, value);
        const ShortcutBindingMap windowDefaults{{"maximize", ShortcutBinding{36, kControl | kOption, "⌃⌥↩"}}};
        auto bindings = StoredMigrationShortcutBindings::load(*store, windowDefaults);
        EXPECT_EQ(bindings.capabilityShortcuts(), StoredMigrationShortcutBindings::defaultCapabilityShortcuts());
        EXPECT_EQ(bindings.windowShortcuts(), windowDefaults);
        EXPECT_EQ(store->object(StoredMigrationShortcutBindings::capabilityShortcutsKey), value);
    }
    // An empty stored object is a choice: no window shortcut at all.
    defaults->set(StoredMigrationShortcutBindings::windowShortcutsKey, QByteArray("{}"));
    auto bindings = StoredMigrationShortcutBindings::load(
        *defaults, {{"maximize", ShortcutBinding{36, kControl | kOption, "⌃⌥↩"}}});
    EXPECT_TRUE(bindings.windowShortcuts().empty());
}

TEST_F(PreferenceMigrationsTest, StoredBindingsThatWouldGrabTypedKeysAreRefused)
{
    struct Case {
        const char* name;
        ShortcutBinding binding;
        bool accepted;
    };
    const Case cases[] = {
        {"plain letter A", {0, 0, "A"}, false},
        {"plain space", {49, 0, "Space"}, false},
        {"shift and a letter", {0, kShift, "⇧A"}, false},
        {"unknown modifier bits only", {0, 0x1, "A"}, false},
        {"escape", {53, 0, "Escape"}, true},
        {"F5", {96, 0, "F5"}, true},
        {"F20", {90, 0, "F20"}, true},
        {"shift F1", {122, kShift, "⇧F1"}, true},
        {"option space", {49, kOption, "⌥ Space"}, true},
        {"control letter", {0, kControl, "⌃A"}, true},
        {"command shift digit", {19, kShift | kCommand, "⇧⌘2"}, true},
    };
    QJsonObject stored;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isAcceptableStoredBinding(c.binding), c.accepted);
        stored.insert(QString::fromUtf8(c.name), c.binding.toJson());
    }

    vl::support::ScopedLogCapture capture;
    defaults->set(StoredMigrationShortcutBindings::windowShortcutsKey, bindingsJson(stored));
    const auto map = StoredMigrationShortcutBindings::loadMap(*defaults, StoredMigrationShortcutBindings::windowShortcutsKey);
    ASSERT_TRUE(map);
    QStringList kept;
    for (const auto& entry : *map)
        kept.append(entry.first);
    EXPECT_EQ(kept, (QStringList{"F20", "F5", "command shift digit", "control letter", "escape", "option space",
                                 "shift F1"}));
    EXPECT_TRUE(capture.messages(QStringLiteral("shortcut-bindings"))
                    .contains(QStringLiteral("refused stored binding without modifier key=windowShortcuts "
                                             "owner=plain letter A key_code=0")));
    EXPECT_EQ(capture.messages(QStringLiteral("shortcut-bindings")).size(), 4);
}

// ---- legacy capture folders ---------------------------------------------------------------------------

TEST_F(PreferenceMigrationsTest, LegacyCaptureFoldersAreTheAbsolutePathsInOrder)
{
    EXPECT_TRUE(Migrations::legacyCaptureFolders(*defaults).isEmpty());
    defaults->set(QStringLiteral("screengrabs.recordingsFolder"), QStringLiteral("/home/u/Movies"));
    defaults->set(QStringLiteral("screengrabs.screenshotsFolder"), QStringLiteral("/home/u/Shots"));
    EXPECT_EQ(Migrations::legacyCaptureFolders(*defaults), (QStringList{"/home/u/Shots", "/home/u/Movies"}));

    defaults->set(QStringLiteral("screengrabs.screenshotsFolder"), QStringLiteral("Shots"));
    defaults->set(QStringLiteral("screengrabs.recordingsFolder"), QString());
    EXPECT_TRUE(Migrations::legacyCaptureFolders(*defaults).isEmpty());
}

// ---- the launch order ------------------------------------------------------------------------------------

TEST_F(PreferenceMigrationsTest, LaunchStepsFeedShellPreferencesAndRunTheOneTimeStepsOnce)
{
    // An installation from before Quick Search was always on, with it switched off.
    defaults->set(ShellPreferences::enabledCapabilitiesKey, QStringList{"clipboardHistory"});
    defaults->set(ShellPreferences::didCompleteOnboardingKey, true);
    defaults->set(QStringLiteral("selectedNotificationChannels"), QStringList{});

    const auto enabled = Migrations::runBeforePreferences(*defaults, PluginCompatibility{15});
    ShellPreferences preferences(*defaults, enabled, PluginCompatibility{15});
    EXPECT_TRUE(preferences.storedEnabledCapabilities().contains(Capability::quickSearch));
    EXPECT_TRUE(preferences.hiddenTabs().contains(QuickSearchTab::search()));
    EXPECT_TRUE(preferences.takesCommandSpaceFromSpotlightOnLaunch());
    EXPECT_FALSE(defaults->contains(QStringLiteral("selectedNotificationChannels")));

    auto bindings = StoredMigrationShortcutBindings::load(*defaults);
    Migrations::giveRecordScreenShortcut(*defaults, bindings);
    EXPECT_EQ(bindings.capabilityShortcuts().at("screencast"), kRecordScreen);

    // Next launch: the user showed the Search tab; nothing is redone.
    preferences.setTabShown(QuickSearchTab::search(), true);
    const auto writesBefore = defaults.totalWrites();
    const auto next = Migrations::runBeforePreferences(*defaults, PluginCompatibility{15});
    EXPECT_EQ(next, enabled);
    EXPECT_FALSE(ShellPreferences::readHiddenTabs(*defaults).contains(QuickSearchTab::search()));
    // Only the every-launch lists were written again.
    EXPECT_EQ(defaults.totalWrites() - writesBefore, 2);
}

} // namespace
