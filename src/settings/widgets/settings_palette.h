#pragma once

// The settings look's colours and fonts. The five palette greys follow the appearance of the
// palette they are resolved against (dark when the palette's window colour is dark), so a view
// that resolves them while painting recolours when the application palette changes.
#include "core/plugin_vocabulary.h"
#include "platform/ui/system_color.h"

#include <QColor>
#include <QFont>
#include <QPalette>

namespace vl::settings {

class SettingsPalette {
public:
    SettingsPalette() = delete;

    // Grey 0.96 light, 0.059 dark: behind every settings page.
    static QColor pageBackground(const QPalette& palette);
    // White light, grey 0.09 dark: fill of a group's rows.
    static QColor groupBackground(const QPalette& palette);
    // Grey 0.9 light, 0.15 dark: settings buttons, icon buttons, a hotkey field holding a shortcut.
    static QColor controlFill(const QPalette& palette);
    // Grey 0.9 light, 0.1 dark: text and search fields.
    static QColor fieldFill(const QPalette& palette);
    // The primary colour at opacity 0.07: the line between rows.
    static QColor divider(const QPalette& palette);

    // The dark grey for a dark appearance, the light grey otherwise.
    static double appearanceValue(bool dark, double darkGrey, double lightGrey) { return dark ? darkGrey : lightGrey; }

    // Text colours: the primary colour (the palette's window text), optionally at an opacity; the
    // secondary (0.5) and tertiary (0.26) text colours; the accent (the palette's highlight).
    static QColor primary(const QPalette& palette, qreal opacity = 1.0);
    static QColor secondary(const QPalette& palette) { return primary(palette, 0.5); }
    static QColor tertiary(const QPalette& palette) { return primary(palette, 0.26); }
    static QColor accent(const QPalette& palette);
    static QColor system(platform::SystemColor color, const QPalette& palette);
    // A plugin's tint as a display colour.
    static QColor tintColor(core::PluginTint tint, const QPalette& palette);

    // A palette with the settings look's text and window colours for one appearance; tests and
    // screenshots use it to show both appearances on any desktop.
    static QPalette standardPalette(bool dark);
};

// The system font at a size in points (one point is one logical pixel) and a weight.
QFont systemFont(qreal points, QFont::Weight weight = QFont::Normal);

} // namespace vl::settings
