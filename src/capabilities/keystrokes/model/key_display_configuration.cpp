#include "capabilities/keystrokes/model/key_display_configuration.h"

namespace vl::keystrokes {

QString toString(KeyDisplayConfiguration::Style style)
{
    switch (style) {
    case KeyDisplayConfiguration::Style::keycaps:
        return QStringLiteral("keycaps");
    case KeyDisplayConfiguration::Style::bezel:
        return QStringLiteral("bezel");
    }
    return {};
}

QString toString(KeyDisplayConfiguration::Position position)
{
    switch (position) {
    case KeyDisplayConfiguration::Position::bottomLeft:
        return QStringLiteral("bottomLeft");
    case KeyDisplayConfiguration::Position::bottomCenter:
        return QStringLiteral("bottomCenter");
    case KeyDisplayConfiguration::Position::bottomRight:
        return QStringLiteral("bottomRight");
    }
    return {};
}

QString toString(KeyDisplayConfiguration::Keys keys)
{
    switch (keys) {
    case KeyDisplayConfiguration::Keys::shortcutsOnly:
        return QStringLiteral("shortcuts");
    case KeyDisplayConfiguration::Keys::allKeys:
        return QStringLiteral("all");
    }
    return {};
}

QString toString(KeyDisplayConfiguration::Size size)
{
    switch (size) {
    case KeyDisplayConfiguration::Size::small:
        return QStringLiteral("small");
    case KeyDisplayConfiguration::Size::medium:
        return QStringLiteral("medium");
    case KeyDisplayConfiguration::Size::large:
        return QStringLiteral("large");
    }
    return {};
}

} // namespace vl::keystrokes
