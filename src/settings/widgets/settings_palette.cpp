#include "settings/widgets/settings_palette.h"

#include <QApplication>

namespace vl::settings {

namespace {

QColor grey(double value)
{
    return QColor::fromRgbF(float(value), float(value), float(value), 1.0f);
}

bool dark(const QPalette& palette)
{
    return platform::isDarkAppearance(palette);
}

} // namespace

QColor SettingsPalette::pageBackground(const QPalette& palette)
{
    return grey(appearanceValue(dark(palette), 0.059, 0.96));
}

QColor SettingsPalette::groupBackground(const QPalette& palette)
{
    return grey(appearanceValue(dark(palette), 0.09, 1.0));
}

QColor SettingsPalette::controlFill(const QPalette& palette)
{
    return grey(appearanceValue(dark(palette), 0.15, 0.9));
}

QColor SettingsPalette::fieldFill(const QPalette& palette)
{
    return grey(appearanceValue(dark(palette), 0.1, 0.9));
}

QColor SettingsPalette::divider(const QPalette& palette)
{
    return primary(palette, 0.07);
}

QColor SettingsPalette::primary(const QPalette& palette, qreal opacity)
{
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor SettingsPalette::accent(const QPalette& palette)
{
    return palette.color(QPalette::Active, QPalette::Highlight);
}

QColor SettingsPalette::system(platform::SystemColor color, const QPalette& palette)
{
    return platform::systemColor(color, palette);
}

QColor SettingsPalette::tintColor(core::PluginTint tint, const QPalette& palette)
{
    using platform::SystemColor;
    using core::PluginTint;
    switch (tint) {
    case PluginTint::red: return system(SystemColor::red, palette);
    case PluginTint::orange: return system(SystemColor::orange, palette);
    case PluginTint::yellow: return system(SystemColor::yellow, palette);
    case PluginTint::green: return system(SystemColor::green, palette);
    case PluginTint::teal: return system(SystemColor::teal, palette);
    case PluginTint::blue: return system(SystemColor::blue, palette);
    case PluginTint::indigo: return system(SystemColor::indigo, palette);
    case PluginTint::purple: return system(SystemColor::purple, palette);
    case PluginTint::pink: return system(SystemColor::pink, palette);
    case PluginTint::gray: return system(SystemColor::gray, palette);
    }
    return system(SystemColor::gray, palette);
}

QPalette SettingsPalette::standardPalette(bool isDark)
{
    QPalette palette;
    const QColor window = grey(isDark ? 0.059 : 0.96);
    const QColor text = isDark ? QColor(Qt::white) : QColor(Qt::black);
    const QColor base = grey(isDark ? 0.09 : 1.0);
    const QColor button = grey(isDark ? 0.15 : 0.9);
    const QColor accent = platform::systemColor(platform::SystemColor::blue, isDark);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Highlight, accent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, text);
        QColor placeholder = text;
        placeholder.setAlphaF(0.35f);
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    QColor disabledText = text;
    disabledText.setAlphaF(0.3f);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    return palette;
}

QFont systemFont(qreal points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(qRound(points));
    font.setWeight(weight);
    return font;
}

} // namespace vl::settings
