#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcuts_test_support.h"
#include "shortcuts/window_action.h"

#include "core/capability_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace vl::shortcuts {
namespace {

TEST(WindowActionTest, ThirtyActionsInOrderWithTitlesAndDefaults)
{
    struct Row {
        const char* rawValue;
        const char* title;
        const char* defaultName; // nullptr: none
    };
    const Row expected[] = {
        {"left", "Left", "⌃⌥⌘←"},
        {"right", "Right", "⌃⌥⌘→"},
        {"centerHalf", "Center", "⌃⌥⌘5"},
        {"top", "Top", "⌃⌥⇧⌘↑"},
        {"bottom", "Bottom", "⌃⌥⇧⌘↓"},
        {"upperLeft", "Top Left", "⌃⌥U"},
        {"upperRight", "Top Right", nullptr},
        {"lowerLeft", "Bottom Left", "⌃⌥J"},
        {"lowerRight", "Bottom Right", "⌃⌥K"},
        {"maximize", "Maximize", "⌃⌥⌘↑"},
        {"smaller", "Make Smaller", "⌃⌥-"},
        {"larger", "Make Larger", "⌃⌥="},
        {"center", "Move to Center", "⌃⌥⌘M"},
        {"restore", "Restore", "⌃⌥⌫"},
        {"nextDisplay", "Next Display", "⌃⌥⇧⌘→"},
        {"previousDisplay", "Previous Display", "⌃⌥⇧⌘←"},
        {"firstThird", "First Third", "⌃⌥⌘1"},
        {"centerThird", "Center Third", "⌃⌥⌘2"},
        {"lastThird", "Last Third", "⌃⌥⌘3"},
        {"firstTwoThirds", "First Two Thirds", "⌃⌥⌘4"},
        {"lastTwoThirds", "Last Two Thirds", "⌃⌥⌘6"},
        {"topLeftSixth", "Top Left Sixth", "⌃⌥⇧⌘4"},
        {"topCenterSixth", "Top Center Sixth", "⌃⌥⇧⌘5"},
        {"topRightSixth", "Top Right Sixth", "⌃⌥⇧⌘6"},
        {"bottomLeftSixth", "Bottom Left Sixth", "⌃⌥⇧⌘7"},
        {"bottomCenterSixth", "Bottom Center Sixth", "⌃⌥⇧⌘8"},
        {"bottomRightSixth", "Bottom Right Sixth", "⌃⌥⇧⌘9"},
        {"lastFourth", "Last Fourth", "⌃⌥⌘↘"},
        {"firstThreeFourths", "First Three Fourths", "⌃⌥⌘7"},
        {"lastThreeFourths", "Last Three Fourths", "⌃⌥⌘9"},
    };
    const auto all = support::allCases<WindowAction>();
    ASSERT_EQ(all.size(), std::size(expected));
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(expected[i].rawValue);
        EXPECT_EQ(toString(all[i]), QString::fromUtf8(expected[i].rawValue));
        EXPECT_EQ(title(all[i]), QString::fromUtf8(expected[i].title));
        EXPECT_EQ(windowActionFromString(toString(all[i])), all[i]);
        const auto standard = defaultBinding(all[i]);
        if (expected[i].defaultName)
            EXPECT_EQ(standard ? standard->displayName : QString(), QString::fromUtf8(expected[i].defaultName));
        else
            EXPECT_FALSE(standard);
    }
}

TEST(WindowActionTest, TwentyNineDefaultsWithoutDuplicateCombination)
{
    const ShortcutBindingMap defaults = ShortcutBindings::defaultWindowShortcuts();
    EXPECT_EQ(defaults.size(), 29u);
    EXPECT_FALSE(defaults.contains(QStringLiteral("upperRight")));
    std::set<std::pair<quint32, quint32>> combinations;
    for (const auto& [key, binding] : defaults)
        EXPECT_TRUE(combinations.emplace(binding.keyCode, binding.modifiers).second) << key.toStdString();
    // Key codes and masks of a few rows, where the same key is told apart by its modifiers.
    EXPECT_EQ(defaults.at(QStringLiteral("maximize")), test::binding(126, 0x1900, "⌃⌥⌘↑"));
    EXPECT_EQ(defaults.at(QStringLiteral("top")), test::binding(126, 0x1B00, "⌃⌥⇧⌘↑"));
    EXPECT_EQ(defaults.at(QStringLiteral("previousDisplay")), test::binding(123, 0x1B00, "⌃⌥⇧⌘←"));
    EXPECT_EQ(defaults.at(QStringLiteral("lastFourth")), test::binding(119, 0x1900, "⌃⌥⌘↘"));
}

TEST(WindowActionTest, OnlyExactRawValuesParse)
{
    for (const char* text : {"Left", "Top Left", "firstFourth", "left ", ""})
        EXPECT_FALSE(windowActionFromString(QString::fromUtf8(text))) << text;
    EXPECT_EQ(windowActionFromString(u"lowerRight"), WindowAction::lowerRight);
}

TEST(WindowActionTest, PreviewsAreRegionsOrSymbols)
{
    using P = WindowActionPreview;
    EXPECT_EQ(preview(WindowAction::left), P::region(0, 0, 0.5, 1));
    EXPECT_EQ(preview(WindowAction::bottomCenterSixth), P::region(1.0 / 3.0, 0.5, 1.0 / 3.0, 0.5));
    EXPECT_EQ(preview(WindowAction::lastTwoThirds), P::region(1.0 / 3.0, 0, 2.0 / 3.0, 1));
    EXPECT_EQ(preview(WindowAction::restore), P::symbol(QStringLiteral("arrow.uturn.backward")));
    EXPECT_EQ(preview(WindowAction::previousDisplay), P::symbol(QStringLiteral("chevron.left.2")));
}

} // namespace
} // namespace vl::shortcuts
