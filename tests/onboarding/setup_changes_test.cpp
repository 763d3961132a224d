// The closing page's list of changes: its four kinds of row, their order and their conditions.
#include "onboarding/setup_changes.h"

#include <gtest/gtest.h>

using vl::core::MacPermission;
using vl::onboarding::FirstLaunchGuide;
using vl::onboarding::SetupChangesInput;
using Change = FirstLaunchGuide::Change;

namespace {

SetupChangesInput everything()
{
    SetupChangesInput input;
    input.tookCommandSpace = true;
    input.quickSearchBinding = vl::core::ShortcutBinding{49, 0x100, QStringLiteral("⌘Space")};
    input.pluginChanges = {std::nullopt, Change{QStringLiteral("A"), QStringLiteral("undo A"), false},
                           Change{QStringLiteral("B"), QStringLiteral("undo B"), false}};
    input.appSwitcherOnEveryDisplay = true;
    input.requiredPermissions = {MacPermission::accessibility, MacPermission::microphone, MacPermission::screenRecording};
    input.missingPermissionsAtStart = {QStringLiteral("screenRecording"), QStringLiteral("accessibility"),
                                       QStringLiteral("inputMonitoring")};
    input.isGrantedNow = [](MacPermission) { return true; };
    return input;
}

TEST(SetupChangesTest, ListsEveryKindInOrder)
{
    const auto changes = vl::onboarding::setupChanges(everything());
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[0], (Change{QStringLiteral("Super+Space opens Quick Search"),
                                  QStringLiteral("Instead of desktop search. To give it back, turn on desktop search’s "
                                                 "shortcut in Settings › Keyboard › Keyboard Shortcuts."),
                                  true}));
    EXPECT_EQ(changes[1].title, QStringLiteral("A"));
    EXPECT_EQ(changes[2].title, QStringLiteral("B"));
    EXPECT_EQ(changes[3], (Change{QStringLiteral("Super+Tab shows apps on every display"),
                                  QStringLiteral("Undo in Settings › Account."), false}));
    // Only permissions the plugins require, that were missing at the start, in permission order.
    EXPECT_EQ(changes[4], (Change{QStringLiteral("You allowed Accessibility and Screen Recording"),
                                  QStringLiteral("Undo in Settings › Privacy & Security."), false}));
}

TEST(SetupChangesTest, EachRowNeedsItsCondition)
{
    auto input = everything();
    input.quickSearchBinding.reset(); // no binding: no Command-Space row even though it was taken
    input.pluginChanges.clear();
    input.appSwitcherOnEveryDisplay = false;
    input.isGrantedNow = [](MacPermission permission) { return permission == MacPermission::screenRecording; };
    const auto changes = vl::onboarding::setupChanges(input);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].title, QStringLiteral("You allowed Screen Recording"));

    input.isGrantedNow = [](MacPermission) { return false; };
    input.tookCommandSpace = false;
    input.quickSearchBinding = vl::core::ShortcutBinding{49, 0x100, QStringLiteral("⌘Space")};
    EXPECT_TRUE(vl::onboarding::setupChanges(input).empty());
}

} // namespace
