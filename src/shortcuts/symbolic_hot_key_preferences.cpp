#include "shortcuts/symbolic_hot_key_preferences.h"

#include "core/shortcut_binding.h"

namespace vl::shortcuts {

const char* SymbolicHotKeyPreferencesError::what() const noexcept
{
    switch (m_kind) {
    case Kind::unreadable: return "symbolic hot keys unreadable";
    case Kind::unsynchronized: return "symbolic hot keys unsynchronized";
    case Kind::reloadFailed: return "symbolic hot keys reload failed";
    }
    return "symbolic hot keys error";
}

foundation::PlatformError SymbolicHotKeyPreferencesError::platformError() const
{
    return {QStringLiteral("SymbolicHotKeyPreferencesError"), qint64(m_kind), std::nullopt};
}

quint32 symbolicHotKeyModifiers(quint32 carbonModifiers)
{
    using core::ShortcutBinding;
    quint32 flags = 0;
    if (carbonModifiers & ShortcutBinding::commandMask)
        flags |= 0x100000;
    if (carbonModifiers & ShortcutBinding::shiftMask)
        flags |= 0x20000;
    if (carbonModifiers & ShortcutBinding::optionMask)
        flags |= 0x80000;
    if (carbonModifiers & ShortcutBinding::controlMask)
        flags |= 0x40000;
    return flags;
}

std::optional<platform::DefaultsValue> hotKeyMember(const HotKeyDictionary& dictionary, const QString& key)
{
    auto found = dictionary.constFind(key);
    if (found == dictionary.constEnd())
        return std::nullopt;
    return found.value();
}

std::optional<HotKeyDictionary> hotKeyDictionary(const HotKeyDictionary& dictionary, const QString& key)
{
    auto member = hotKeyMember(dictionary, key);
    return member ? member->asDictionary() : std::nullopt;
}

std::optional<double> hotKeyNumber(const platform::DefaultsValue& value)
{
    if (auto integer = value.asInteger())
        return double(*integer);
    if (auto real = value.asReal())
        return *real;
    if (auto boolean = value.asBool())
        return *boolean ? 1.0 : 0.0;
    return std::nullopt;
}

} // namespace vl::shortcuts
