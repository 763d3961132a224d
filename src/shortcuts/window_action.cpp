#include "shortcuts/window_action.h"

#include <QStringLiteral>

namespace vl::shortcuts {

namespace {

using core::ShortcutBinding;

constexpr quint32 kControlOption = ShortcutBinding::controlMask | ShortcutBinding::optionMask;
constexpr quint32 kControlOptionCommand = kControlOption | ShortcutBinding::commandMask;
constexpr quint32 kAllFour = kControlOptionCommand | ShortcutBinding::shiftMask;

constexpr double kThird = 1.0 / 3.0;
constexpr double kTwoThirds = 2.0 / 3.0;

struct Row {
    const char* rawValue;
    const char* title;
    WindowActionPreview preview;
    std::optional<ShortcutBinding> binding;
};

ShortcutBinding bind(quint32 keyCode, quint32 modifiers, const char* displayName)
{
    return ShortcutBinding{keyCode, modifiers, QString::fromUtf8(displayName)};
}

// One row per action, in declaration order.
const std::array<Row, 30>& rows()
{
    using P = WindowActionPreview;
    static const std::array<Row, 30> table{{
        {"left", "Left", P::region(0, 0, 0.5, 1), bind(123, kControlOptionCommand, "⌃⌥⌘←")},
        {"right", "Right", P::region(0.5, 0, 0.5, 1), bind(124, kControlOptionCommand, "⌃⌥⌘→")},
        {"centerHalf", "Center", P::region(0.25, 0, 0.5, 1), bind(23, kControlOptionCommand, "⌃⌥⌘5")},
        {"top", "Top", P::region(0, 0, 1, 0.5), bind(126, kAllFour, "⌃⌥⇧⌘↑")},
        {"bottom", "Bottom", P::region(0, 0.5, 1, 0.5), bind(125, kAllFour, "⌃⌥⇧⌘↓")},
        {"upperLeft", "Top Left", P::region(0, 0, 0.5, 0.5), bind(32, kControlOption, "⌃⌥U")},
        {"upperRight", "Top Right", P::region(0.5, 0, 0.5, 0.5), std::nullopt},
        {"lowerLeft", "Bottom Left", P::region(0, 0.5, 0.5, 0.5), bind(38, kControlOption, "⌃⌥J")},
        {"lowerRight", "Bottom Right", P::region(0.5, 0.5, 0.5, 0.5), bind(40, kControlOption, "⌃⌥K")},
        {"maximize", "Maximize", P::region(0, 0, 1, 1), bind(126, kControlOptionCommand, "⌃⌥⌘↑")},
        {"smaller", "Make Smaller", P::symbol(QStringLiteral("minus")), bind(27, kControlOption, "⌃⌥-")},
        {"larger", "Make Larger", P::symbol(QStringLiteral("plus")), bind(24, kControlOption, "⌃⌥=")},
        {"center", "Move to Center", P::region(0.25, 0.25, 0.5, 0.5), bind(46, kControlOptionCommand, "⌃⌥⌘M")},
        {"restore", "Restore", P::symbol(QStringLiteral("arrow.uturn.backward")), bind(51, kControlOption, "⌃⌥⌫")},
        // Ctrl+Alt+←/→ switch workspaces on the stock desktops: all four modifiers are free.
        {"nextDisplay", "Next Display", P::symbol(QStringLiteral("chevron.right.2")), bind(124, kAllFour, "⌃⌥⇧⌘→")},
        {"previousDisplay", "Previous Display", P::symbol(QStringLiteral("chevron.left.2")),
         bind(123, kAllFour, "⌃⌥⇧⌘←")},
        {"firstThird", "First Third", P::region(0, 0, kThird, 1), bind(18, kControlOptionCommand, "⌃⌥⌘1")},
        {"centerThird", "Center Third", P::region(kThird, 0, kThird, 1), bind(19, kControlOptionCommand, "⌃⌥⌘2")},
        {"lastThird", "Last Third", P::region(kTwoThirds, 0, kThird, 1), bind(20, kControlOptionCommand, "⌃⌥⌘3")},
        {"firstTwoThirds", "First Two Thirds", P::region(0, 0, kTwoThirds, 1),
         bind(21, kControlOptionCommand, "⌃⌥⌘4")},
        {"lastTwoThirds", "Last Two Thirds", P::region(kThird, 0, kTwoThirds, 1),
         bind(22, kControlOptionCommand, "⌃⌥⌘6")},
        {"topLeftSixth", "Top Left Sixth", P::region(0, 0, kThird, 0.5), bind(21, kAllFour, "⌃⌥⇧⌘4")},
        {"topCenterSixth", "Top Center Sixth", P::region(kThird, 0, kThird, 0.5), bind(23, kAllFour, "⌃⌥⇧⌘5")},
        {"topRightSixth", "Top Right Sixth", P::region(kTwoThirds, 0, kThird, 0.5), bind(22, kAllFour, "⌃⌥⇧⌘6")},
        {"bottomLeftSixth", "Bottom Left Sixth", P::region(0, 0.5, kThird, 0.5), bind(26, kAllFour, "⌃⌥⇧⌘7")},
        {"bottomCenterSixth", "Bottom Center Sixth", P::region(kThird, 0.5, kThird, 0.5),
         bind(28, kAllFour, "⌃⌥⇧⌘8")},
        {"bottomRightSixth", "Bottom Right Sixth", P::region(kTwoThirds, 0.5, kThird, 0.5),
         bind(25, kAllFour, "⌃⌥⇧⌘9")},
        {"lastFourth", "Last Fourth", P::region(0.75, 0, 0.25, 1), bind(119, kControlOptionCommand, "⌃⌥⌘↘")},
        {"firstThreeFourths", "First Three Fourths", P::region(0, 0, 0.75, 1),
         bind(26, kControlOptionCommand, "⌃⌥⌘7")},
        {"lastThreeFourths", "Last Three Fourths", P::region(0.25, 0, 0.75, 1),
         bind(25, kControlOptionCommand, "⌃⌥⌘9")},
    }};
    return table;
}

const Row& row(WindowAction action)
{
    return rows()[size_t(action)];
}

} // namespace

QString toString(WindowAction action)
{
    return QString::fromLatin1(row(action).rawValue);
}

std::optional<WindowAction> windowActionFromString(QStringView rawValue)
{
    return support::fromString<WindowAction>(rawValue);
}

QString title(WindowAction action)
{
    return QString::fromUtf8(row(action).title);
}

WindowActionPreview preview(WindowAction action)
{
    return row(action).preview;
}

std::optional<core::ShortcutBinding> defaultBinding(WindowAction action)
{
    return row(action).binding;
}

} // namespace vl::shortcuts
