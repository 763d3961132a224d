#include "capabilities/keystrokes/model/keystroke_filter.h"

#include "core/capability_shortcut.h"
#include "core/capability_shortcut_declarations.h"
#include "core/keyboard_shortcut_registry.h"
#include "shortcuts/shortcut_key_names.h"
#include "support/enum_names.h"

namespace vl::keystrokes {

using foundation::KeyModifiers;

namespace {

KeyModifiers withoutCapsLock(KeyModifiers value)
{
    value.rawValue &= ~KeyModifiers::capsLock;
    return value;
}

// The system hot keys' modifier bits.
constexpr qint64 hotKeyShift = 0x20000;
constexpr qint64 hotKeyControl = 0x40000;
constexpr qint64 hotKeyOption = 0x80000;
constexpr qint64 hotKeyCommand = 0x100000;

const platform::DefaultsValue* member(const platform::DefaultsValue::Dictionary& dictionary, const QString& key)
{
    const auto found = dictionary.constFind(key);
    return found == dictionary.cend() ? nullptr : &*found;
}

struct DefaultScreenshotKey {
    const char* id;
    quint16 keyCode;
    KeyModifiers modifiers;
};

} // namespace

bool KeystrokeFilter::isShortcutPress(quint16 /*keyCode*/, const KeyModifiers& held)
{
    return shortcuts::ShortcutKeyNames::isShortcutPress(held);
}

std::optional<KeystrokeFilter::ScreenshotKey>
KeystrokeFilter::screenshotKey(const QString& hotKeyID, quint16 defaultKeyCode, const KeyModifiers& defaultModifiers,
                               const std::optional<HotKeyDictionary>& hotKeys)
{
    const ScreenshotKey fallback{defaultKeyCode, defaultModifiers};
    if (!hotKeys || hotKeys->isEmpty())
        return fallback;
    const platform::DefaultsValue* entryValue = member(*hotKeys, hotKeyID);
    const std::optional<HotKeyDictionary> entry = entryValue ? entryValue->asDictionary() : std::nullopt;
    if (!entry)
        return fallback;
    if (const platform::DefaultsValue* enabled = member(*entry, QStringLiteral("enabled"))) {
        std::optional<bool> flag = enabled->asBool();
        if (!flag) {
            if (const std::optional<qint64> number = enabled->asInteger())
                flag = *number != 0;
            else if (const std::optional<double> real = enabled->asReal())
                flag = *real != 0;
        }
        if (flag && !*flag)
            return std::nullopt;
    }
    const platform::DefaultsValue* valueMember = member(*entry, QStringLiteral("value"));
    const std::optional<HotKeyDictionary> value = valueMember ? valueMember->asDictionary() : std::nullopt;
    const platform::DefaultsValue* parametersMember = value ? member(*value, QStringLiteral("parameters")) : nullptr;
    if (!parametersMember)
        return std::nullopt;
    const std::optional<platform::DefaultsValue::Array> parameters = parametersMember->asArray();
    if (!parameters || parameters->size() < 3)
        return std::nullopt;
    std::vector<qint64> numbers;
    for (const platform::DefaultsValue& parameter : *parameters) {
        const std::optional<qint64> number = parameter.asInteger();
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    const qint64 keyCode = numbers[1];
    if (keyCode < 0 || keyCode > 65534)
        return std::nullopt;
    const qint64 mask = numbers[2];
    KeyModifiers result;
    if (mask & hotKeyShift)
        result.rawValue |= KeyModifiers::shift;
    if (mask & hotKeyControl)
        result.rawValue |= KeyModifiers::control;
    if (mask & hotKeyOption)
        result.rawValue |= KeyModifiers::option;
    if (mask & hotKeyCommand)
        result.rawValue |= KeyModifiers::command;
    return ScreenshotKey{static_cast<quint16>(keyCode), result};
}

std::vector<KeystrokeFilter::ScreenshotKey> KeystrokeFilter::screenshotKeys(const std::optional<HotKeyDictionary>& hotKeys)
{
    const KeyModifiers shiftCommand = KeyModifiers::of({KeyModifiers::shift, KeyModifiers::command});
    const KeyModifiers controlShiftCommand =
        KeyModifiers::of({KeyModifiers::control, KeyModifiers::shift, KeyModifiers::command});
    const DefaultScreenshotKey defaults[] = {
        {"28", 20, shiftCommand}, {"29", 20, controlShiftCommand}, {"30", 21, shiftCommand},
        {"31", 21, controlShiftCommand}, {"184", 23, shiftCommand},
    };
    std::vector<ScreenshotKey> keys;
    for (const DefaultScreenshotKey& key : defaults) {
        if (const auto found = screenshotKey(QString::fromLatin1(key.id), key.keyCode, key.modifiers, hotKeys))
            keys.push_back(*found);
    }
    keys.push_back({22, shiftCommand});
    keys.push_back({22, controlShiftCommand});
    return keys;
}

bool KeystrokeFilter::isScreenshotKey(quint16 keyCode, const KeyModifiers& held,
                                      const std::vector<ScreenshotKey>& systemKeys,
                                      const std::vector<core::ShortcutBinding>& ownBindings)
{
    const KeyModifiers pressed = withoutCapsLock(held);
    for (const ScreenshotKey& key : systemKeys) {
        if (key.keyCode == keyCode && key.modifiers == pressed)
            return true;
    }
    for (const core::ShortcutBinding& binding : ownBindings) {
        if (binding.keyCode == keyCode && binding.modifiers == held.carbonMask())
            return true;
    }
    return false;
}

std::optional<QString> KeystrokeFilter::actionName(quint16 keyCode, const KeyModifiers& held,
                                                   const QHash<QString, core::ShortcutBinding>& bindingsByName,
                                                   const std::vector<NamedShortcut>& namedShortcuts)
{
    for (const NamedShortcut& shortcut : namedShortcuts) {
        const auto found = bindingsByName.constFind(shortcut.registrationName);
        if (found == bindingsByName.cend())
            continue;
        if (found->keyCode == keyCode && found->modifiers == held.carbonMask())
            return shortcut.title;
    }
    return std::nullopt;
}

std::vector<KeystrokeFilter::NamedShortcut> KeystrokeFilter::capabilityShortcutNames()
{
    std::vector<NamedShortcut> names;
    for (core::CapabilityShortcut shortcut : support::allCases<core::CapabilityShortcut>())
        names.push_back({core::toString(shortcut), core::title(shortcut)});
    return names;
}

std::vector<KeystrokeFilter::ScreenshotKey> KeystrokeFilter::printScreenKeys(quint16 keyCode)
{
    constexpr qint64 members[] = {KeyModifiers::control, KeyModifiers::option, KeyModifiers::shift,
                                  KeyModifiers::command};
    std::vector<ScreenshotKey> keys;
    for (unsigned subset = 0; subset < (1u << std::size(members)); ++subset) {
        KeyModifiers modifiers;
        for (size_t member = 0; member < std::size(members); ++member) {
            if (subset & (1u << member))
                modifiers.rawValue |= members[member];
        }
        keys.push_back({keyCode, modifiers});
    }
    return keys;
}

QHash<QString, QString> KeystrokeFilter::paletteKeyNames(const std::vector<core::QuickSearchKeyAction>& actions)
{
    QHash<QString, QString> names;
    for (const core::QuickSearchKeyAction& action : actions) {
        const QString text = action.shownKeys().join(QLatin1Char('+'));
        if (!names.contains(text))
            names.insert(text, action.title);
    }
    return names;
}

const QHash<QString, QString>& KeystrokeFilter::standardNames()
{
    return shortcuts::ShortcutKeyNames::standardNames();
}

QString KeystrokeFilter::capsText(const QStringList& modifierCaps, const QString& key)
{
    return shortcuts::ShortcutKeyNames::capsText(modifierCaps, key);
}

std::optional<QString> KeystrokeFilter::entryName(const QStringList& modifierCaps, const QString& key, bool isShortcut,
                                                  const std::optional<QString>& registeredName,
                                                  const std::optional<QHash<QString, QString>>& paletteNames)
{
    if (!isShortcut)
        return std::nullopt;
    if (registeredName)
        return registeredName;
    const QHash<QString, QString>& table = paletteNames ? *paletteNames : standardNames();
    const auto found = table.constFind(capsText(modifierCaps, key));
    if (found == table.cend())
        return std::nullopt;
    return *found;
}

} // namespace vl::keystrokes
