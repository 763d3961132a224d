#pragma once

// The system's own keyboard shortcuts (symbolic hot keys): one dictionary in a per-user preference
// domain that maps the decimal number of a system hot key ("64" Spotlight, "28", "30" and "184"
// the screenshot shortcuts) to an entry:
//   "enabled"  Boolean (a number on some systems)  whether the system shortcut is on
//   "value"    { "type": "standard", "parameters": [character code, virtual key code, modifier mask] }
// The modifier mask uses the device-independent event-flag bits (Shift 0x20000, Control 0x40000,
// Option 0x80000, Command 0x100000). This is the only place that reads or writes that domain.
// Callers write back the whole dictionary they read, changed only where they mean to, and apply
// it only after a successful write.
#include "foundation/platform_error.h"
#include "platform/defaults_value.h"

#include <QString>

#include <exception>
#include <optional>

namespace vl::shortcuts {

using HotKeyDictionary = platform::DefaultsValue::Dictionary;

// Logged with the domain "SymbolicHotKeyPreferencesError" and the case's position as its code.
class SymbolicHotKeyPreferencesError : public foundation::DomainError {
public:
    enum class Kind { unreadable, unsynchronized, reloadFailed };

    explicit SymbolicHotKeyPreferencesError(Kind kind)
        : m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override;
    foundation::PlatformError platformError() const override;

private:
    Kind m_kind;
};

class SymbolicHotKeyPreferences {
public:
    virtual ~SymbolicHotKeyPreferences() = default;

    // The whole hot-key dictionary; throws.
    virtual HotKeyDictionary readHotKeys() = 0;
    // Replaces the whole dictionary; throws.
    virtual void writeHotKeys(const HotKeyDictionary& hotKeys) = 0;
    // Makes the system apply the written dictionary now; throws.
    virtual void reloadSystemSettings() = 0;
};

// A binding's Carbon modifier bits in the hot keys' form: Command 0x100 → 0x100000, Shift 0x200 →
// 0x20000, Option 0x800 → 0x80000, Control 0x1000 → 0x40000; every other bit is dropped.
quint32 symbolicHotKeyModifiers(quint32 carbonModifiers);

// The member of a dictionary, or none.
std::optional<platform::DefaultsValue> hotKeyMember(const HotKeyDictionary& dictionary, const QString& key);
// The member when it is a dictionary.
std::optional<HotKeyDictionary> hotKeyDictionary(const HotKeyDictionary& dictionary, const QString& key);

// A number of the dictionary (integer, real, or a Boolean stored as one); none for anything else.
std::optional<double> hotKeyNumber(const platform::DefaultsValue& value);

} // namespace vl::shortcuts
