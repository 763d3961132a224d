#include "shortcuts/inert_symbolic_hot_key_preferences.h"
#include "shortcuts/shortcuts_test_support.h"
#include "shortcuts/symbolic_hot_key_test_support.h"
#include "shortcuts/system_screenshot_shortcut_takeover.h"

#include "support/log.h"

#include <QFile>

#include <gtest/gtest.h>

namespace vl::shortcuts {
namespace {

using Kind = SymbolicHotKeyPreferencesError::Kind;

template <class F>
std::optional<Kind> errorOf(F&& action)
{
    try {
        action();
    } catch (const SymbolicHotKeyPreferencesError& error) {
        return error.kind();
    }
    return std::nullopt;
}

TEST(SymbolicHotKeyPreferencesTest, AnEmptyDomainIsUnreadable)
{
    test::SimulatedHotKeyDomain simulated;
    EXPECT_EQ(errorOf([&] { simulated.preferences.readHotKeys(); }), Kind::unreadable);
    simulated.domain->set(SystemSymbolicHotKeyPreferences::defaultPreferenceKey, QStringLiteral("not a dictionary"));
    EXPECT_EQ(errorOf([&] { simulated.preferences.readHotKeys(); }), Kind::unreadable);
}

TEST(SymbolicHotKeyPreferencesTest, ReadsWhatWasWrittenAndAppliesOnRequest)
{
    test::SimulatedHotKeyDomain simulated;
    HotKeyDictionary hotKeys;
    hotKeys.insert(QStringLiteral("64"), platform::DefaultsValue(test::hotKeyEntry(true, test::numbers({32, 49, 1048576}))));
    hotKeys.insert(QStringLiteral("7"), platform::DefaultsValue(QStringLiteral("not an entry")));
    simulated.preferences.writeHotKeys(hotKeys);
    EXPECT_EQ(simulated.preferences.readHotKeys(), hotKeys);
    EXPECT_EQ(simulated.activator.activationCount(), 0);
    simulated.preferences.reloadSystemSettings();
    EXPECT_EQ(simulated.activator.activationCount(), 1);
}

TEST(SymbolicHotKeyPreferencesTest, AWriteThatCannotReachTheDiskIsUnsynchronized)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    platform::UserDefaults domain(dir.filePath(QStringLiteral("blocker/com.apple.symbolichotkeys.json")));
    platform::SimulatedSystemSettingsActivator activator;
    SystemSymbolicHotKeyPreferences preferences(domain, activator);
    support::ScopedLogCapture capture;
    EXPECT_EQ(errorOf([&] { preferences.writeHotKeys({}); }), Kind::unsynchronized);
}

TEST(SymbolicHotKeyPreferencesTest, AFailedSettingsStepIsAReloadFailure)
{
    using Activation = platform::SystemSettingsActivationError::Kind;
    test::SimulatedHotKeyDomain simulated;
    simulated.activator.setFailure(Activation::exitedWithFailure);
    EXPECT_EQ(errorOf([&] { simulated.preferences.reloadSystemSettings(); }), Kind::reloadFailed);
    simulated.activator.setFailure(Activation::terminatedBySignal);
    EXPECT_EQ(errorOf([&] { simulated.preferences.reloadSystemSettings(); }), Kind::reloadFailed);
    // A step that cannot start at all reports its own error.
    simulated.activator.setFailure(Activation::launchFailed);
    EXPECT_THROW(simulated.preferences.reloadSystemSettings(), platform::SystemSettingsActivationError);
}

TEST(SymbolicHotKeyPreferencesTest, TheInertTwinReadsNothingAndNeverFailsAWrite)
{
    InertSymbolicHotKeyPreferences inert;
    EXPECT_EQ(errorOf([&] { inert.readHotKeys(); }), Kind::unreadable);
    // What is written goes nowhere: reading afterwards still finds nothing to take over.
    HotKeyDictionary written;
    written.insert(QStringLiteral("28"), test::hotKeyEntry(false, test::numbers({51, 20, 1179648})));
    EXPECT_EQ(errorOf([&] { inert.writeHotKeys(written); }), std::nullopt);
    EXPECT_EQ(errorOf([&] { inert.reloadSystemSettings(); }), std::nullopt);
    EXPECT_EQ(errorOf([&] { inert.readHotKeys(); }), Kind::unreadable);

    // So a takeover over it starts nothing, even for bindings that collide with the system's
    // screenshot shortcuts: nothing recorded as taken, no change announced.
    HotKeyIds taken;
    int takenWrites = 0;
    int changes = 0;
    SystemScreenshotShortcutTakeover takeover(
        inert, [&] { return taken; },
        [&](const HotKeyIds& ids) {
            taken = ids;
            ++takenWrites;
        },
        [] { return HotKeyIds{}; }, [](const HotKeyIds&) {});
    takeover.setDidChange([&] { ++changes; });
    takeover.apply({test::binding(20, 0x300, "⇧⌘3"), test::binding(21, 0x300, "⇧⌘4")}, true, true);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(takenWrites, 0);
    EXPECT_EQ(changes, 0);
}

TEST(SymbolicHotKeyPreferencesTest, ModifierConversion)
{
    const std::pair<quint32, quint32> rows[] = {{0x100, 0x100000}, {0x200, 0x20000}, {0x800, 0x80000},
                                                {0x1000, 0x40000}, {0x300, 0x120000}, {0x1B00, 0x1E0000},
                                                {0x400 | 0x1 | 0x10000, 0}};
    for (const auto& [carbon, flags] : rows)
        EXPECT_EQ(symbolicHotKeyModifiers(carbon), flags) << std::hex << carbon;
}

} // namespace
} // namespace vl::shortcuts
