#pragma once

// How one owner wants the keystroke display drawn: the style and place of the keys, which keys
// count, whether clicks show, how long an entry stays, and on which displays it appears. The
// engine merges the configurations of every visible holder into one (KeyDisplayHolds).
#include <QRectF>
#include <QString>

#include <array>
#include <optional>
#include <set>

namespace vl::keystrokes {

// A display's number (see KeyDisplayScreen::displayID).
using DisplayID = quint32;

struct KeyDisplayConfiguration {
    enum class Style { keycaps, bezel };
    enum class Position { bottomLeft, bottomCenter, bottomRight };
    enum class Keys { shortcutsOnly, allKeys };
    enum class Size { small, medium, large };

    Style style = Style::keycaps;
    Position position = Position::bottomCenter;
    Keys keys = Keys::shortcutsOnly;
    bool namesActions = true;
    Size size = Size::medium;
    // Seconds an entry stays after its last press.
    double linger = 1.5;
    bool showsClicks = false;
    // None: every display.
    std::optional<std::set<DisplayID>> displays;
    // A desktop rectangle the presenter places the content against (a recording's area).
    std::optional<QRectF> anchor;

    friend bool operator==(const KeyDisplayConfiguration&, const KeyDisplayConfiguration&) = default;
};

// Stored strings: "keycaps", "bezel"; "bottomLeft", "bottomCenter", "bottomRight"; "shortcuts",
// "all"; "small", "medium", "large". Any other string gives no case.
constexpr std::array<KeyDisplayConfiguration::Style, 2> allCasesOf(KeyDisplayConfiguration::Style)
{
    return {KeyDisplayConfiguration::Style::keycaps, KeyDisplayConfiguration::Style::bezel};
}
constexpr std::array<KeyDisplayConfiguration::Position, 3> allCasesOf(KeyDisplayConfiguration::Position)
{
    return {KeyDisplayConfiguration::Position::bottomLeft, KeyDisplayConfiguration::Position::bottomCenter,
            KeyDisplayConfiguration::Position::bottomRight};
}
constexpr std::array<KeyDisplayConfiguration::Keys, 2> allCasesOf(KeyDisplayConfiguration::Keys)
{
    return {KeyDisplayConfiguration::Keys::shortcutsOnly, KeyDisplayConfiguration::Keys::allKeys};
}
constexpr std::array<KeyDisplayConfiguration::Size, 3> allCasesOf(KeyDisplayConfiguration::Size)
{
    return {KeyDisplayConfiguration::Size::small, KeyDisplayConfiguration::Size::medium,
            KeyDisplayConfiguration::Size::large};
}
QString toString(KeyDisplayConfiguration::Style style);
QString toString(KeyDisplayConfiguration::Position position);
QString toString(KeyDisplayConfiguration::Keys keys);
QString toString(KeyDisplayConfiguration::Size size);

} // namespace vl::keystrokes
