#pragma once

// The named system colours (red, orange, green, ...) in their light and dark forms, and
// the one rule that decides which appearance a palette is: dark when its window colour is dark.
#include "support/enum_names.h"

#include <QColor>
#include <QPalette>
#include <QString>

#include <array>

namespace vl::platform {

enum class SystemColor { red, orange, yellow, green, mint, teal, cyan, blue, indigo, purple, pink, brown, gray };

constexpr std::array<SystemColor, 13> allCasesOf(SystemColor)
{
    using C = SystemColor;
    return {C::red,   C::orange, C::yellow, C::green, C::mint, C::teal, C::cyan,
            C::blue,  C::indigo, C::purple, C::pink,  C::brown, C::gray};
}
QString toString(SystemColor color);

// Dark appearance: the palette's window colour has a lightness below one half.
bool isDarkAppearance(const QPalette& palette);

QColor systemColor(SystemColor color, bool dark);
inline QColor systemColor(SystemColor color, const QPalette& palette)
{
    return systemColor(color, isDarkAppearance(palette));
}

} // namespace vl::platform
