#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcuts_test_support.h"

#include "core/capability_fixture.h"
#include "foundation/preference_migrations.h"
#include "support/log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vl::shortcuts {
namespace {

using core::CapabilityShortcut;
using core::PluginCompatibility;

const ShortcutOwner kQuickSearch = ShortcutOwner::capability(CapabilityShortcut::quickSearch);
const ShortcutOwner kSnippets = ShortcutOwner::capability(CapabilityShortcut::snippets);
const ShortcutOwner kTimer = ShortcutOwner::capability(CapabilityShortcut::timer);
const ShortcutOwner kScreencast = ShortcutOwner::capability(CapabilityShortcut::screencast);
const ShortcutOwner kLeft = ShortcutOwner::window(WindowAction::left);
const ShortcutOwner kRight = ShortcutOwner::window(WindowAction::right);
const ShortcutOwner kFirstThird = ShortcutOwner::window(WindowAction::firstThird);
const ShortcutOwner kCenterHalf = ShortcutOwner::window(WindowAction::centerHalf);
const ShortcutOwner kUpperRight = ShortcutOwner::window(WindowAction::upperRight);

const core::ShortcutBinding kControlOptionCommandLeft = test::binding(123, 0x1900, "⌃⌥⌘←");
const core::ShortcutBinding kCommandSpace = test::binding(49, 0x100, "⌘ Space");

class ShortcutMovesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::registerFixtureCatalog();
        foundation::PreferencesMigrations::recordKnownCapabilityShortcuts(*defaults);
    }

    std::unique_ptr<ShortcutBindings> load(int macOSMajorVersion = 15)
    {
        return std::make_unique<ShortcutBindings>(*defaults, PluginCompatibility{macOSMajorVersion}, reporter);
    }

    test::TemporaryDefaults defaults;
    test::RecordingReporter reporter;
};

TEST_F(ShortcutMovesTest, AssigningNothingClearsAndForgetsTheNote)
{
    auto bindings = load();
    bindings->assign(kControlOptionCommandLeft, kQuickSearch);
    bindings->assign(std::nullopt, kLeft);
    EXPECT_FALSE(bindings->binding(kLeft));
    EXPECT_FALSE(bindings->movedShortcuts().contains(kLeft));

    const auto taken = bindings->assign(std::nullopt, kQuickSearch);
    EXPECT_TRUE(taken.empty());
    EXPECT_FALSE(bindings->binding(kQuickSearch));
}

TEST_F(ShortcutMovesTest, AssigningTheOwnShortcutTakesNothingAndSavesAgain)
{
    auto bindings = load();
    bindings->setMovedShortcuts({{kLeft, ShortcutMove{kCommandSpace, kQuickSearch}}});
    defaults.resetWrites();
    const auto taken = bindings->assign(kControlOptionCommandLeft, kLeft);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(defaults.writes(ShortcutBindings::windowShortcutsKey), 1);
    EXPECT_TRUE(bindings->movedShortcuts().empty());
}

TEST_F(ShortcutMovesTest, AssigningAWindowDefaultToQuickSearchLeavesANote)
{
    auto bindings = load();
    const auto taken = bindings->assign(kControlOptionCommandLeft, kQuickSearch);
    EXPECT_EQ(taken, std::vector<ShortcutOwner>{kLeft});
    EXPECT_FALSE(bindings->binding(kLeft));
    EXPECT_FALSE(defaults.storedObject(ShortcutBindings::windowShortcutsKey).contains(QStringLiteral("left")));
    const ShortcutMove expected{kControlOptionCommandLeft, kQuickSearch};
    EXPECT_EQ(bindings->movedShortcut(kLeft), expected);

    // Once Quick Search has another shortcut the note is no longer shown, but stays.
    bindings->assign(test::binding(49, 0x1000, "⌃Space"), kQuickSearch);
    EXPECT_FALSE(bindings->movedShortcut(kLeft));
    EXPECT_TRUE(bindings->movedShortcuts().contains(kLeft));
}

TEST_F(ShortcutMovesTest, AShortcutHeldTwiceIsTakenFromBothCapabilitiesFirst)
{
    defaults.storeJson(ShortcutBindings::capabilityShortcutsKey,
                       R"({"timer": {"keyCode": 17, "modifiers": 6144, "displayName": "⌃⌥T"}})");
    defaults.storeJson(ShortcutBindings::windowShortcutsKey,
                       R"({"right": {"keyCode": 17, "modifiers": 6144, "displayName": "⌃⌥T"}})");
    auto bindings = load();
    const auto taken = bindings->assign(test::binding(17, 0x1800, "⌃⌥T"), kSnippets);
    EXPECT_EQ(taken, (std::vector<ShortcutOwner>{kTimer, kRight}));
    EXPECT_EQ(bindings->movedShortcuts().size(), 2u);
    EXPECT_EQ(bindings->binding(kSnippets), test::binding(17, 0x1800, "⌃⌥T"));
}

TEST_F(ShortcutMovesTest, AnUnavailableRecordingShortcutLosesItsKeysToo)
{
    auto bindings = load(14);
    const auto shiftCommandFive = test::binding(23, 0x300, "⇧⌘5");
    ASSERT_EQ(bindings->binding(kScreencast), shiftCommandFive);
    const auto taken = bindings->assign(shiftCommandFive, kSnippets);
    EXPECT_EQ(taken, std::vector<ShortcutOwner>{kScreencast});
    EXPECT_FALSE(bindings->binding(kScreencast));
    EXPECT_EQ(bindings->movedShortcuts().at(kScreencast), (ShortcutMove{shiftCommandFive, kSnippets}));
}

TEST_F(ShortcutMovesTest, WindowActionsKeepTheirShortcutsAtLaunch)
{
    defaults.storeJson(ShortcutBindings::capabilityShortcutsKey,
                       R"({"timer": {"keyCode": 18, "modifiers": 6400, "displayName": "⌃⌥⌘1"},
                           "snippets": {"keyCode": 34, "modifiers": 6144, "displayName": "⌃⌥I"}})");
    auto bindings = load();
    bindings->resolveWindowConflicts();
    EXPECT_FALSE(bindings->binding(kTimer));
    EXPECT_TRUE(bindings->binding(kSnippets));
    EXPECT_EQ(bindings->movedShortcut(kTimer), (ShortcutMove{test::binding(18, 0x1900, "⌃⌥⌘1"), kFirstThird}));
    EXPECT_FALSE(defaults.storedObject(ShortcutBindings::capabilityShortcutsKey).contains(QStringLiteral("timer")));
}

TEST_F(ShortcutMovesTest, RestoringWindowDefaultsTakesThemBack)
{
    auto bindings = load();
    bindings->assign(test::binding(23, 0x1900, "⌃⌥⌘5"), kSnippets); // takes centerHalf's default
    bindings->assign(test::binding(34, 0x1800, "⌃⌥I"), kTimer);
    bindings->assign(test::binding(6, 0x1800, "⌃⌥Z"), kUpperRight);
    ASSERT_TRUE(bindings->movedShortcuts().contains(kCenterHalf));

    const auto taken = bindings->restoreWindowDefaults();
    EXPECT_EQ(taken, std::vector<ShortcutOwner>{kSnippets});
    EXPECT_EQ(bindings->windowShortcuts(), ShortcutBindings::defaultWindowShortcuts());
    EXPECT_FALSE(bindings->binding(kUpperRight));
    EXPECT_FALSE(bindings->binding(kSnippets));
    EXPECT_TRUE(bindings->binding(kTimer));
    EXPECT_FALSE(bindings->movedShortcuts().contains(kCenterHalf));
    EXPECT_EQ(ShortcutBindings::restoreDefaultsNote(taken, bindings->movedShortcuts()),
              QStringLiteral("Restoring the defaults took Super+Ctrl+Alt+5 from Snippets › Open Snippets."));
    EXPECT_FALSE(ShortcutBindings::restoreDefaultsNote({}, bindings->movedShortcuts()));
}

TEST_F(ShortcutMovesTest, RestoreNoteJoinsSeveralParts)
{
    const MovedShortcuts notes{{kSnippets, ShortcutMove{test::binding(23, 0x1900, "⌃⌥⌘5"), kCenterHalf}},
                               {kTimer, ShortcutMove{test::binding(18, 0x1900, "⌃⌥⌘1"), kFirstThird}}};
    EXPECT_EQ(ShortcutBindings::restoreDefaultsNote({kTimer, kQuickSearch, kSnippets}, notes),
              QStringLiteral("Restoring the defaults took Super+Ctrl+Alt+1 from Timers › Open Timers, Super+Ctrl+Alt+5 from Snippets › "
                             "Open Snippets."));
}

TEST_F(ShortcutMovesTest, SyncNeverTakesQuickSearchsDefault)
{
    auto bindings = load();
    bindings->applySyncedShortcuts({{kSnippets, kCommandSpace}});
    EXPECT_EQ(bindings->binding(kQuickSearch), kCommandSpace);
    EXPECT_FALSE(bindings->binding(kSnippets));

    // A shortcut that is not Quick Search's default is taken from it, without a note.
    const auto controlSpace = test::binding(49, 0x1000, "⌃Space");
    bindings->assign(controlSpace, kQuickSearch);
    bindings->applySyncedShortcuts({{kSnippets, controlSpace}});
    EXPECT_EQ(bindings->binding(kSnippets), controlSpace);
    EXPECT_FALSE(bindings->binding(kQuickSearch));
    EXPECT_TRUE(bindings->movedShortcuts().empty());
}

TEST_F(ShortcutMovesTest, SyncAppliesInIdentifierOrderAndLeavesBatchOwnersAlone)
{
    auto bindings = load();
    // "capability.quickSearch" sorts before "window.left": Quick Search is cleared first, so the
    // window action may take its former default.
    bindings->applySyncedShortcuts({{kLeft, kCommandSpace}, {kQuickSearch, std::nullopt}});
    EXPECT_EQ(bindings->binding(kLeft), kCommandSpace);
    EXPECT_FALSE(bindings->binding(kQuickSearch));

    // Owners set by the same batch are not conflicts of each other.
    const auto controlOptionT = test::binding(17, 0x1800, "⌃⌥T");
    bindings->applySyncedShortcuts({{kSnippets, controlOptionT}, {kTimer, controlOptionT}});
    EXPECT_EQ(bindings->binding(kSnippets), controlOptionT);
    EXPECT_EQ(bindings->binding(kTimer), controlOptionT);
}

TEST_F(ShortcutMovesTest, SyncedBindingsWithoutAModifierAreIgnored)
{
    auto bindings = load();
    const auto before = bindings->binding(kLeft);
    support::ScopedLogCapture capture;
    bindings->applySyncedShortcuts({{kLeft, test::binding(0, 0, "A")},
                                    {kSnippets, test::binding(1, 0x200, "⇧S")},
                                    {kTimer, test::binding(97, 0, "F6")}});
    EXPECT_EQ(bindings->binding(kLeft), before);
    EXPECT_FALSE(bindings->binding(kSnippets));
    EXPECT_EQ(bindings->binding(kTimer), test::binding(97, 0, "F6"));
    EXPECT_EQ(capture.messages(QStringLiteral("shortcut-bindings")).size(), 2);
}

} // namespace
} // namespace vl::shortcuts
