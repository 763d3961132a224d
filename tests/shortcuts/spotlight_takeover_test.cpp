#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcuts_test_support.h"
#include "shortcuts/absent_spotlight_resolver.h"
#include "shortcuts/spotlight_takeover.h"
#include "shortcuts/symbolic_hot_key_test_support.h"

#include "core/capability_fixture.h"
#include "foundation/preference_migrations.h"
#include "foundation/shell_preferences.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vl::shortcuts {
namespace {

using platform::DefaultsValue;
using Status = SpotlightShortcutConflictStatus;

const QString kSpotlight = QStringLiteral("64");
constexpr qint64 kCommandFlags = 0x100000;

Status spotlightUnavailable()
{
    return Status::unavailable(SpotlightShortcutConflictResolver::spotlightGuidance);
}

HotKeyDictionary withSpotlight(const DefaultsValue& entry)
{
    HotKeyDictionary hotKeys;
    hotKeys.insert(kSpotlight, entry);
    // An unrelated system shortcut that every write must keep as it is.
    hotKeys.insert(QStringLiteral("60"), DefaultsValue(test::hotKeyEntry(true, test::numbers({32, 49, 262144}))));
    return hotKeys;
}

HotKeyDictionary spotlightOnCommandSpace()
{
    return withSpotlight(DefaultsValue(test::hotKeyEntry(true, test::numbers({32, 49, kCommandFlags}))));
}

TEST(SpotlightShortcutConflictResolverTest, StatusOfTheSpotlightEntry)
{
    test::SimulatedHotKeyDomain simulated;
    SpotlightShortcutConflictResolver resolver(simulated.preferences);

    auto without = [](const char* member, const char* inValue = nullptr) {
        HotKeyDictionary entry = test::hotKeyEntry(true, test::numbers({32, 49, kCommandFlags}));
        if (inValue) {
            auto value = *entry.value(QStringLiteral("value"), DefaultsValue(false)).asDictionary();
            value.remove(QString::fromUtf8(inValue));
            entry.insert(QStringLiteral("value"), DefaultsValue(value));
        } else {
            entry.remove(QString::fromUtf8(member));
        }
        return withSpotlight(DefaultsValue(entry));
    };

    struct Row {
        const char* name;
        HotKeyDictionary hotKeys;
        Status expected;
    };
    const Row rows[] = {
        {"no entry 64", HotKeyDictionary{}, spotlightUnavailable()},
        {"entry not a dictionary", withSpotlight(DefaultsValue(QStringLiteral("x"))), spotlightUnavailable()},
        {"switched off", withSpotlight(DefaultsValue(test::hotKeyEntry(false, test::numbers({32, 49, kCommandFlags})))),
         Status::noConflict()},
        {"enabled missing", without("enabled"), spotlightUnavailable()},
        {"enabled not a number",
         withSpotlight(DefaultsValue(test::hotKeyEntry(QStringLiteral("yes"), test::numbers({32, 49, kCommandFlags})))),
         spotlightUnavailable()},
        {"value missing", without("value"), spotlightUnavailable()},
        {"type missing", without(nullptr, "type"), spotlightUnavailable()},
        {"type not standard",
         withSpotlight(DefaultsValue(test::hotKeyEntry(true, test::numbers({32, 49, kCommandFlags}), QStringLiteral("x")))),
         spotlightUnavailable()},
        {"two parameters", withSpotlight(DefaultsValue(test::hotKeyEntry(true, test::numbers({32, 49})))),
         spotlightUnavailable()},
        {"Option-Space", withSpotlight(DefaultsValue(test::hotKeyEntry(true, test::numbers({32, 49, 0x80000})))),
         Status::noConflict()},
        {"same key, other modifiers",
         withSpotlight(DefaultsValue(test::hotKeyEntry(true, test::numbers({32, 49, 0x120000})))), Status::noConflict()},
        {"other key", withSpotlight(DefaultsValue(test::hotKeyEntry(true, test::numbers({32, 50, kCommandFlags})))),
         Status::noConflict()},
        {"Command-Space", spotlightOnCommandSpace(), Status::conflict()},
        {"enabled stored as a number",
         withSpotlight(DefaultsValue(test::hotKeyEntry(DefaultsValue(1), test::numbers({32, 49, kCommandFlags})))),
         Status::conflict()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(resolver.status(row.hotKeys, 49, 0x100), row.expected) << row.name;
}

class SpotlightTakeoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::registerFixtureCatalog();
        foundation::PreferencesMigrations::recordKnownCapabilityShortcuts(*defaults);
        shell = std::make_unique<foundation::ShellPreferences>(*defaults, std::set<core::Capability>{},
                                                               core::PluginCompatibility{15});
        bindings = std::make_unique<ShortcutBindings>(*defaults, core::PluginCompatibility{15}, reporter);
        takeover = std::make_unique<SpotlightTakeover>(resolver, *shell, *bindings, hotKeys);
        takeover->setOnQuickSearchShortcut([this] { ++quickSearchOpened; });
    }

    test::TemporaryDefaults defaults;
    test::RecordingReporter reporter;
    test::SimulatedHotKeyDomain simulated;
    SpotlightShortcutConflictResolver resolver{simulated.preferences};
    test::FakeHotKeys hotKeys;
    std::unique_ptr<foundation::ShellPreferences> shell;
    std::unique_ptr<ShortcutBindings> bindings;
    std::unique_ptr<SpotlightTakeover> takeover;
    int quickSearchOpened = 0;
};

TEST_F(SpotlightTakeoverTest, StartsChecking)
{
    EXPECT_EQ(takeover->conflictStatus(), Status::unavailable(QStringLiteral("Checking the Quick Search shortcut…")));
}

TEST_F(SpotlightTakeoverTest, TakesCommandSpaceFromSpotlight)
{
    simulated.store(spotlightOnCommandSpace());
    takeover->takeOver();

    const HotKeyDictionary stored = simulated.stored();
    EXPECT_EQ(test::enabledOf(stored, kSpotlight), false);
    EXPECT_EQ(stored.value(QStringLiteral("60"), DefaultsValue(false)), spotlightOnCommandSpace().value(QStringLiteral("60"), DefaultsValue(false)));
    EXPECT_EQ(stored.value(kSpotlight, DefaultsValue(false)).asDictionary()->value(QStringLiteral("value"), DefaultsValue(false)),
              test::hotKeyEntry(true, test::numbers({32, 49, kCommandFlags})).value(QStringLiteral("value"), DefaultsValue(false)));
    EXPECT_EQ(simulated.writes, 1);
    EXPECT_EQ(simulated.activator.activationCount(), 1);
    EXPECT_TRUE(shell->setupProgress().tookCommandSpace);
    ASSERT_TRUE(hotKeys.registrations.contains(QStringLiteral("quickSearch")));
    EXPECT_EQ(hotKeys.registrations[QStringLiteral("quickSearch")].first, test::binding(49, 0x100, "⌘ Space"));
    hotKeys.registrations[QStringLiteral("quickSearch")].second();
    EXPECT_EQ(quickSearchOpened, 1);
    EXPECT_EQ(takeover->conflictStatus(), Status::noConflict());
}

TEST_F(SpotlightTakeoverTest, SpotlightAlreadyOffChangesNothingButRegisters)
{
    simulated.store(withSpotlight(DefaultsValue(test::hotKeyEntry(false, test::numbers({32, 49, kCommandFlags})))));
    takeover->takeOver();
    EXPECT_EQ(simulated.writes, 0);
    EXPECT_EQ(simulated.activator.activationCount(), 0);
    EXPECT_FALSE(shell->setupProgress().tookCommandSpace);
    EXPECT_TRUE(hotKeys.registrations.contains(QStringLiteral("quickSearch")));
    EXPECT_EQ(takeover->conflictStatus(), Status::noConflict());
}

// A desktop without Spotlight: nothing can collide, nothing is written, and Quick Search's hot key
// is registered, even though the system's shortcut store is empty (which the Spotlight resolver
// reads as "cannot tell").
TEST_F(SpotlightTakeoverTest, WithoutSpotlightTheShortcutIsTakenWithoutTouchingTheSystem)
{
    AbsentSpotlightResolver absent;
    SpotlightTakeover withoutSpotlight(absent, *shell, *bindings, hotKeys);
    withoutSpotlight.takeOver();
    EXPECT_EQ(withoutSpotlight.conflictStatus(), Status::noConflict());
    EXPECT_TRUE(hotKeys.registrations.contains(QStringLiteral("quickSearch")));
    EXPECT_EQ(simulated.writes, 0);
    EXPECT_EQ(simulated.activator.activationCount(), 0);
    EXPECT_FALSE(shell->setupProgress().tookCommandSpace);

    takeover->takeOver();
    EXPECT_EQ(takeover->conflictStatus().kind, Status::Kind::unavailable) << "the Spotlight resolver over the same empty store";
}

TEST_F(SpotlightTakeoverTest, FailuresLeaveInstructions)
{
    struct Row {
        const char* name;
        std::optional<HotKeyDictionary> stored; // none: the domain is empty
        std::optional<platform::SystemSettingsActivationError::Kind> activationFailure;
        bool accepts;
        Status expected;
        bool registers;
    };
    const Row rows[] = {
        {"unreadable", std::nullopt, std::nullopt, true, spotlightUnavailable(), false},
        {"no Spotlight entry", HotKeyDictionary{}, std::nullopt, true, spotlightUnavailable(), false},
        {"applying fails", spotlightOnCommandSpace(), platform::SystemSettingsActivationError::Kind::exitedWithFailure,
         true, spotlightUnavailable(), false},
        {"hot key refused", withSpotlight(DefaultsValue(test::hotKeyEntry(false, test::numbers({32, 49, 0})))),
         std::nullopt, false, Status::unavailable(SpotlightShortcutConflictResolver::conflictGuidance), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::SimulatedHotKeyDomain domain;
        if (row.stored)
            domain.store(*row.stored);
        domain.activator.setFailure(row.activationFailure);
        SpotlightShortcutConflictResolver rowResolver(domain.preferences);
        test::FakeHotKeys rowHotKeys;
        rowHotKeys.accepts = row.accepts;
        SpotlightTakeover rowTakeover(rowResolver, *shell, *bindings, rowHotKeys);
        rowTakeover.takeOver();
        EXPECT_EQ(rowTakeover.conflictStatus(), row.expected);
        EXPECT_EQ(rowHotKeys.registrations.contains(QStringLiteral("quickSearch")), row.registers);
        EXPECT_FALSE(shell->setupProgress().tookCommandSpace);
        // During onboarding the settings page shows no message.
        EXPECT_FALSE(rowTakeover.conflictMessage());
    }
}

TEST_F(SpotlightTakeoverTest, AfterOnboardingTakeOverOnlyReportsNoConflict)
{
    shell->setDidCompleteOnboarding(true);
    simulated.store(spotlightOnCommandSpace());
    takeover->takeOver();
    EXPECT_EQ(takeover->conflictStatus(), Status::noConflict());
    EXPECT_EQ(simulated.writes, 0);
    EXPECT_TRUE(hotKeys.registrations.empty());
}

TEST_F(SpotlightTakeoverTest, WithoutAQuickSearchShortcutThereIsNoConflict)
{
    bindings->setBinding(std::nullopt, ShortcutOwner::capability(core::CapabilityShortcut::quickSearch));
    simulated.store(spotlightOnCommandSpace());
    takeover->takeOver();
    EXPECT_EQ(takeover->conflictStatus(), Status::noConflict());
    EXPECT_TRUE(hotKeys.registrations.empty());
}

TEST_F(SpotlightTakeoverTest, RefreshSwitchesSpotlightOffWithoutRegistering)
{
    QSignalSpy changed(takeover.get(), &SpotlightTakeover::conflictStatusChanged);
    takeover->refresh(); // unreadable: the status stays
    EXPECT_EQ(changed.count(), 0);

    simulated.store(spotlightOnCommandSpace());
    takeover->refresh();
    EXPECT_EQ(test::enabledOf(simulated.stored(), kSpotlight), false);
    EXPECT_EQ(takeover->conflictStatus(), Status::noConflict());
    EXPECT_TRUE(hotKeys.registrations.empty());
    EXPECT_EQ(changed.count(), 1);
    takeover->refresh();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SpotlightTakeoverTest, TakeOverOnLaunchRunsOnceAfterOnboarding)
{
    simulated.store(spotlightOnCommandSpace());
    takeover->takeOverOnLaunch();
    EXPECT_EQ(simulated.writes, 0);

    shell->setTakesCommandSpaceFromSpotlightOnLaunch(true);
    takeover->takeOverOnLaunch(); // onboarding still running: its own step takes over
    EXPECT_FALSE(shell->takesCommandSpaceFromSpotlightOnLaunch());
    EXPECT_EQ(simulated.writes, 0);

    shell->setDidCompleteOnboarding(true);
    shell->setTakesCommandSpaceFromSpotlightOnLaunch(true);
    takeover->takeOverOnLaunch();
    EXPECT_FALSE(shell->takesCommandSpaceFromSpotlightOnLaunch());
    EXPECT_EQ(simulated.writes, 1);
    EXPECT_EQ(test::enabledOf(simulated.stored(), kSpotlight), false);
}

TEST_F(SpotlightTakeoverTest, ConflictMessageAfterOnboarding)
{
    shell->setDidCompleteOnboarding(true);
    simulated.store(spotlightOnCommandSpace());
    simulated.activator.setFailure(platform::SystemSettingsActivationError::Kind::exitedWithFailure);
    takeover->refresh();
    EXPECT_EQ(takeover->conflictMessage(), SpotlightShortcutConflictResolver::spotlightGuidance);
}

TEST(SpotlightGuidanceTest, TheGuidanceUsesTheLinuxWords)
{
    EXPECT_EQ(SpotlightShortcutConflictResolver::spotlightGuidance,
              QStringLiteral("Open Settings → Keyboard → Keyboard Shortcuts, turn off the desktop search’s shortcut, then "
                             "return to Vellumet."));
    for (const QString& text : {SpotlightShortcutConflictResolver::spotlightGuidance,
                                SpotlightShortcutConflictResolver::conflictGuidance}) {
        EXPECT_FALSE(text.contains(u"System Settings")) << text.toStdString();
        EXPECT_FALSE(text.contains(u"Spotlight")) << text.toStdString();
    }
}

} // namespace
} // namespace vl::shortcuts
