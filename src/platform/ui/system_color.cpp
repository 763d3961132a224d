#include "platform/ui/system_color.h"

namespace vl::platform {

QString toString(SystemColor color)
{
    static const char* const names[] = {"red",  "orange", "yellow", "green", "mint",  "teal", "cyan",
                                        "blue", "indigo", "purple", "pink",  "brown", "gray"};
    return QString::fromLatin1(names[int(color)]);
}

bool isDarkAppearance(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

QColor systemColor(SystemColor color, bool dark)
{
    struct Pair {
        QRgb light;
        QRgb dark;
    };
    // The platform's standard accessible system colours.
    static constexpr Pair table[] = {
        {0xFF3B30, 0xFF453A}, // red
        {0xFF9500, 0xFF9F0A}, // orange
        {0xFFCC00, 0xFFD60A}, // yellow
        {0x34C759, 0x30D158}, // green
        {0x00C7BE, 0x63E6E2}, // mint
        {0x30B0C7, 0x40C8E0}, // teal
        {0x32ADE6, 0x64D2FF}, // cyan
        {0x007AFF, 0x0A84FF}, // blue
        {0x5856D6, 0x5E5CE6}, // indigo
        {0xAF52DE, 0xBF5AF2}, // purple
        {0xFF2D55, 0xFF375F}, // pink
        {0xA2845E, 0xAC8E68}, // brown
        {0x8E8E93, 0x98989D}, // gray
    };
    const Pair& pair = table[int(color)];
    return QColor::fromRgb(dark ? pair.dark : pair.light);
}

} // namespace vl::platform
