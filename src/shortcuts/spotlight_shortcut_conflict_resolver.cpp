#include "shortcuts/spotlight_shortcut_conflict_resolver.h"

#include <cmath>

namespace vl::shortcuts {

const QString SpotlightShortcutConflictResolver::spotlightGuidance = QStringLiteral(
    "Open Settings → Keyboard → Keyboard Shortcuts, turn off the desktop search’s shortcut, then return to "
    "Vellumet.");
// On Linux the shortcut is refused when another program holds the same keys.
const QString SpotlightShortcutConflictResolver::conflictGuidance = QStringLiteral(
    "Another program uses this shortcut. Record a different shortcut, or free it in Settings → Keyboard → "
    "Keyboard Shortcuts, then return to Vellumet.");
const QString SpotlightShortcutConflictResolver::spotlightHotKey = QStringLiteral("64");

namespace {

bool equalsUnsigned(double number, quint32 value)
{
    return std::isfinite(number) && number >= 0 && number <= double(0xFFFFFFFFu)
        && quint32(std::trunc(number)) == value;
}

} // namespace

SpotlightShortcutConflictStatus SpotlightShortcutConflictResolver::status(const HotKeyDictionary& hotKeys,
                                                                          quint32 keyCode,
                                                                          quint32 carbonModifiers) const
{
    const auto unavailable = SpotlightShortcutConflictStatus::unavailable(spotlightGuidance);
    const auto entry = hotKeyDictionary(hotKeys, spotlightHotKey);
    if (!entry)
        return unavailable;
    const auto enabledValue = hotKeyMember(*entry, QStringLiteral("enabled"));
    const auto enabled = enabledValue ? hotKeyNumber(*enabledValue) : std::nullopt;
    if (!enabled)
        return unavailable;
    if (*enabled == 0)
        return SpotlightShortcutConflictStatus::noConflict();
    const auto value = hotKeyDictionary(*entry, QStringLiteral("value"));
    if (!value)
        return unavailable;
    const auto type = hotKeyMember(*value, QStringLiteral("type"));
    if (!type || type->asString() != QStringLiteral("standard"))
        return unavailable;
    const auto parametersValue = hotKeyMember(*value, QStringLiteral("parameters"));
    const auto parameters = parametersValue ? parametersValue->asArray() : std::nullopt;
    if (!parameters || parameters->size() <= 2)
        return unavailable;
    std::vector<double> numbers;
    for (const platform::DefaultsValue& parameter : *parameters) {
        const auto number = hotKeyNumber(parameter);
        if (!number || parameter.type() == platform::DefaultsValue::Type::boolean)
            return unavailable;
        numbers.push_back(*number);
    }
    if (!equalsUnsigned(numbers[1], keyCode))
        return SpotlightShortcutConflictStatus::noConflict();
    if (equalsUnsigned(numbers[2], symbolicHotKeyModifiers(carbonModifiers)))
        return SpotlightShortcutConflictStatus::conflict();
    return SpotlightShortcutConflictStatus::noConflict();
}

SpotlightShortcutRelease SpotlightShortcutConflictResolver::turnOffSpotlightShortcut(quint32 keyCode,
                                                                                     quint32 carbonModifiers)
{
    const auto failed = SpotlightShortcutRelease::failed(spotlightGuidance);
    HotKeyDictionary hotKeys;
    try {
        hotKeys = m_preferences.readHotKeys();
    } catch (const std::exception&) {
        return failed;
    }
    const SpotlightShortcutConflictStatus current = status(hotKeys, keyCode, carbonModifiers);
    if (current.kind == SpotlightShortcutConflictStatus::Kind::noConflict)
        return SpotlightShortcutRelease::unchanged();
    if (current.kind == SpotlightShortcutConflictStatus::Kind::unavailable)
        return failed;
    auto entry = hotKeyDictionary(hotKeys, spotlightHotKey);
    if (!entry)
        return failed;
    entry->insert(QStringLiteral("enabled"), platform::DefaultsValue(false));
    hotKeys.insert(spotlightHotKey, platform::DefaultsValue(*entry));
    try {
        m_preferences.writeHotKeys(hotKeys);
        m_preferences.reloadSystemSettings();
    } catch (const std::exception&) {
        return failed;
    }
    return SpotlightShortcutRelease::turnedOff();
}

} // namespace vl::shortcuts
