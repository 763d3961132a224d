#pragma once

// The thirty placements the window manager gives to the focused window of another application.
// The raw value (the case name) is what bindings, shortcut owners and sync store; every scan over
// the actions follows the declaration order below.
#include "core/shortcut_binding.h"
#include "support/enum_names.h"

#include <QString>

#include <array>
#include <optional>
#include <variant>

namespace vl::shortcuts {

enum class WindowAction {
    left,
    right,
    centerHalf,
    top,
    bottom,
    upperLeft,
    upperRight,
    lowerLeft,
    lowerRight,
    maximize,
    smaller,
    larger,
    center,
    restore,
    nextDisplay,
    previousDisplay,
    firstThird,
    centerThird,
    lastThird,
    firstTwoThirds,
    lastTwoThirds,
    topLeftSixth,
    topCenterSixth,
    topRightSixth,
    bottomLeftSixth,
    bottomCenterSixth,
    bottomRightSixth,
    lastFourth,
    firstThreeFourths,
    lastThreeFourths,
};

constexpr std::array<WindowAction, 30> allCasesOf(WindowAction)
{
    using A = WindowAction;
    return {A::left,           A::right,           A::centerHalf,      A::top,
            A::bottom,         A::upperLeft,       A::upperRight,      A::lowerLeft,
            A::lowerRight,     A::maximize,        A::smaller,         A::larger,
            A::center,         A::restore,         A::nextDisplay,     A::previousDisplay,
            A::firstThird,     A::centerThird,     A::lastThird,       A::firstTwoThirds,
            A::lastTwoThirds,  A::topLeftSixth,    A::topCenterSixth,  A::topRightSixth,
            A::bottomLeftSixth, A::bottomCenterSixth, A::bottomRightSixth, A::lastFourth,
            A::firstThreeFourths, A::lastThreeFourths};
}

// The raw value, identical to the case name.
QString toString(WindowAction action);
// Only the exact raw values: "Left" or a title gives none.
std::optional<WindowAction> windowActionFromString(QStringView rawValue);

inline size_t qHash(WindowAction action, size_t seed = 0)
{
    return ::qHash(toString(action), seed);
}

// The thumbnail of an action in the settings list: a part of a miniature screen in unit
// fractions (y measured downward from the top edge), or a symbol for the actions without a fixed
// target region.
struct WindowActionPreview {
    struct Region {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        friend bool operator==(const Region&, const Region&) = default;
    };
    struct Symbol {
        QString name;
        friend bool operator==(const Symbol&, const Symbol&) = default;
    };

    std::variant<Region, Symbol> kind;

    static WindowActionPreview region(double x, double y, double width, double height)
    {
        return {Region{x, y, width, height}};
    }
    static WindowActionPreview symbol(QString name) { return {Symbol{std::move(name)}}; }

    friend bool operator==(const WindowActionPreview&, const WindowActionPreview&) = default;
};

QString title(WindowAction action);
WindowActionPreview preview(WindowAction action);
// None for "upperRight", the one action that starts without a shortcut.
std::optional<core::ShortcutBinding> defaultBinding(WindowAction action);

} // namespace vl::shortcuts
