#include "shortcuts/symbolic_hot_key_test_support.h"
#include "shortcuts/system_screenshot_shortcut_takeover.h"
#include "shortcuts/shortcuts_test_support.h"

#include "support/log.h"

#include <gtest/gtest.h>

namespace vl::shortcuts {
namespace {

using platform::DefaultsValue;

const QString k28 = QStringLiteral("28");
const QString k30 = QStringLiteral("30");
const QString k184 = QStringLiteral("184");

std::vector<core::ShortcutBinding> systemScreenshotKeys()
{
    return {test::binding(20, 0x300, "⇧⌘3"), test::binding(21, 0x300, "⇧⌘4"), test::binding(23, 0x300, "⇧⌘5")};
}

HotKeyDictionary defaultEntry(bool enabled, std::initializer_list<qint64> parameters)
{
    return test::hotKeyEntry(enabled, test::numbers(parameters));
}

class ScreenshotShortcutTakeoverTest : public ::testing::Test {
protected:
    ScreenshotShortcutTakeoverTest()
        : takeover(simulated.preferences, [this] { return taken; },
                   [this](const HotKeyIds& ids) {
                       taken = ids;
                       ++takenWrites;
                   },
                   [this] { return left; },
                   [this](const HotKeyIds& ids) {
                       left = ids;
                       ++leftWrites;
                   })
    {
        takeover.setDidChange([this] { ++changes; });
        simulated.store({});
    }

    test::SimulatedHotKeyDomain simulated;
    HotKeyIds taken;
    HotKeyIds left;
    int takenWrites = 0;
    int leftWrites = 0;
    int changes = 0;
    SystemScreenshotShortcutTakeover takeover;
};

TEST_F(ScreenshotShortcutTakeoverTest, TakesTheCollidingShortcutsOnceAndGivesThemBack)
{
    takeover.apply(systemScreenshotKeys(), true, true);
    HotKeyDictionary stored = simulated.stored();
    EXPECT_EQ(stored.value(k28, DefaultsValue(false)), DefaultsValue(defaultEntry(false, {51, 20, 1179648})));
    EXPECT_EQ(stored.value(k30, DefaultsValue(false)), DefaultsValue(defaultEntry(false, {52, 21, 1179648})));
    EXPECT_EQ(stored.value(k184, DefaultsValue(false)), DefaultsValue(defaultEntry(false, {53, 23, 1179648})));
    EXPECT_EQ(taken, (HotKeyIds{k28, k30, k184}));
    EXPECT_EQ(simulated.writes, 1);
    EXPECT_EQ(simulated.activator.activationCount(), 1);
    EXPECT_EQ(changes, 1);

    // Nothing to do the second time.
    takeover.apply(systemScreenshotKeys(), true, true);
    EXPECT_EQ(simulated.writes, 1);
    EXPECT_EQ(changes, 1);

    // ScreenGrabs turned off: everything taken goes back.
    takeover.apply(systemScreenshotKeys(), false, true);
    stored = simulated.stored();
    for (const QString& id : {k28, k30, k184})
        EXPECT_EQ(test::enabledOf(stored, id), true) << id.toStdString();
    EXPECT_TRUE(taken.empty());
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(simulated.writes, 2);
    EXPECT_EQ(simulated.activator.activationCount(), 2);
}

TEST_F(ScreenshotShortcutTakeoverTest, AShortcutTheUserSwitchedOffIsNeverGivenBack)
{
    HotKeyDictionary hotKeys;
    hotKeys.insert(k28, DefaultsValue(defaultEntry(false, {51, 20, 1179648})));
    simulated.store(hotKeys);
    takeover.apply({test::binding(20, 0x300, "⇧⌘3")}, true, true);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(simulated.writes, 0);

    takeover.apply({}, false, true);
    EXPECT_EQ(test::enabledOf(simulated.stored(), k28), false);
    EXPECT_EQ(simulated.writes, 0);
}

TEST_F(ScreenshotShortcutTakeoverTest, ASyncedCollisionIsLeftToMacOSUntilTheUserAsks)
{
    const std::vector<core::ShortcutBinding> five{test::binding(23, 0x300, "⇧⌘5")};
    takeover.apply(five, true, false);
    EXPECT_EQ(left, HotKeyIds{k184});
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(simulated.writes, 0);
    EXPECT_EQ(changes, 0);

    takeover.apply(five, true, true); // a later ordinary apply keeps it left
    EXPECT_EQ(left, HotKeyIds{k184});
    EXPECT_EQ(simulated.writes, 0);
    EXPECT_EQ(leftWrites, 1);

    left.clear(); // the settings' take-over request
    takeover.apply(five, true, true);
    EXPECT_EQ(test::enabledOf(simulated.stored(), k184), false);
    EXPECT_EQ(taken, HotKeyIds{k184});
    EXPECT_TRUE(left.empty());
}

TEST_F(ScreenshotShortcutTakeoverTest, ATakenShortcutSwitchedOnAgainIsSwitchedOffAgain)
{
    takeover.apply(systemScreenshotKeys(), true, true);
    HotKeyDictionary hotKeys = simulated.stored();
    hotKeys.insert(k30, DefaultsValue(defaultEntry(true, {52, 21, 1179648})));
    simulated.store(hotKeys);

    takeover.apply(systemScreenshotKeys(), true, true);
    EXPECT_EQ(test::enabledOf(simulated.stored(), k30), false);
    EXPECT_EQ(taken, (HotKeyIds{k28, k30, k184}));
}

TEST_F(ScreenshotShortcutTakeoverTest, OnlyTheSameModifiersCollide)
{
    takeover.apply({test::binding(20, 0x1300, "⌃⇧⌘3"), test::binding(21, 0xB00, "⌥⇧⌘4")}, true, true);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(simulated.writes, 0);
}

TEST_F(ScreenshotShortcutTakeoverTest, OnlyTheEnabledFlagChanges)
{
    // The user moved ⇧⌘4 to another key; an unrelated entry and extra members stay as they were.
    HotKeyDictionary custom = defaultEntry(true, {52, 22, 1179648});
    custom.insert(QStringLiteral("note"), DefaultsValue(QStringLiteral("kept")));
    HotKeyDictionary hotKeys;
    hotKeys.insert(k30, DefaultsValue(custom));
    hotKeys.insert(QStringLiteral("64"), DefaultsValue(defaultEntry(true, {32, 49, 1048576})));
    simulated.store(hotKeys);

    takeover.apply({test::binding(22, 0x300, "⇧⌘6")}, true, true);
    const HotKeyDictionary stored = simulated.stored();
    HotKeyDictionary expected = custom;
    expected.insert(QStringLiteral("enabled"), DefaultsValue(false));
    EXPECT_EQ(stored.value(k30, DefaultsValue(false)), DefaultsValue(expected));
    EXPECT_EQ(stored.value(QStringLiteral("64"), DefaultsValue(false)), hotKeys.value(QStringLiteral("64"), DefaultsValue(false)));
    EXPECT_FALSE(stored.contains(k28));
    EXPECT_EQ(taken, HotKeyIds{k30});
}

TEST_F(ScreenshotShortcutTakeoverTest, AnUnreadableDomainChangesNothing)
{
    simulated.domain->remove(SystemSymbolicHotKeyPreferences::defaultPreferenceKey);
    support::ScopedLogCapture capture;
    takeover.apply(systemScreenshotKeys(), true, true);
    EXPECT_EQ(capture.messages(QStringLiteral("symbolic-hot-keys")),
              QStringList{QStringLiteral("failed stage=screenshot-takeover-read domain=SymbolicHotKeyPreferencesError code=0")});
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(takenWrites + leftWrites + changes, 0);
}

TEST_F(ScreenshotShortcutTakeoverTest, AFailedTakeoverIsRememberedAndGivenBackLater)
{
    simulated.activator.setFailure(platform::SystemSettingsActivationError::Kind::exitedWithFailure);
    support::ScopedLogCapture capture;
    takeover.apply(systemScreenshotKeys(), true, true);
    EXPECT_EQ(capture.messages(QStringLiteral("symbolic-hot-keys")),
              QStringList{QStringLiteral("failed stage=screenshot-takeover-write domain=SymbolicHotKeyPreferencesError code=2")});
    EXPECT_EQ(changes, 1);
    // The domain holds the switched-off entries although applying failed; they stay remembered.
    EXPECT_EQ(test::enabledOf(simulated.stored(), k28), false);
    EXPECT_EQ(taken, (HotKeyIds{k28, k30, k184}));

    simulated.activator.setFailure(std::nullopt);
    takeover.apply(systemScreenshotKeys(), false, true);
    for (const QString& id : {k28, k30, k184})
        EXPECT_EQ(test::enabledOf(simulated.stored(), id), true) << id.toStdString();
    EXPECT_TRUE(taken.empty());
}

TEST_F(ScreenshotShortcutTakeoverTest, AFailedWriteIsRetried)
{
    // Nothing reached the domain: the remembered ids are switched off again at the next apply.
    taken = {k28};
    HotKeyDictionary hotKeys;
    hotKeys.insert(k28, DefaultsValue(defaultEntry(true, {51, 20, 1179648})));
    simulated.store(hotKeys);
    takeover.apply({test::binding(20, 0x300, "⇧⌘3")}, true, true);
    EXPECT_EQ(test::enabledOf(simulated.stored(), k28), false);
    EXPECT_EQ(simulated.activator.activationCount(), 1);

    // A give-back whose apply fails keeps the id, so the next apply gives it back again.
    simulated.activator.setFailure(platform::SystemSettingsActivationError::Kind::exitedWithFailure);
    support::ScopedLogCapture capture;
    takeover.apply({}, false, true);
    EXPECT_EQ(taken, HotKeyIds{k28});
    simulated.activator.setFailure(std::nullopt);
    takeover.apply({}, false, true);
    EXPECT_EQ(simulated.activator.activationCount(), 3);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(test::enabledOf(simulated.stored(), k28), true);
}

TEST(ScreenshotShortcutTakeoverHotKeysTest, KeyTextsInTableOrder)
{
    EXPECT_TRUE(SystemScreenshotShortcutTakeover::hotKeys({}).isEmpty());
    EXPECT_EQ(SystemScreenshotShortcutTakeover::hotKeys({QStringLiteral("184"), QStringLiteral("28")}),
              (QStringList{QStringLiteral("⇧⌘3"), QStringLiteral("⇧⌘5")}));
}

} // namespace
} // namespace vl::shortcuts
