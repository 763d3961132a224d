#pragma once

// A key event inside the application as the shortcut recorder sees it: a key going down or the
// set of held modifiers changing, in the stored form (macOS virtual key code and the
// device-independent modifier flags of the window server's events).
#include "core/shortcut_binding.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vl::shortcuts {

struct RecorderKeyEvent {
    enum class Kind { keyDown, modifiersChanged };

    // Device-independent modifier flags (bits 16 to 31).
    static constexpr quint32 capsLockFlag = 1u << 16;
    static constexpr quint32 shiftFlag = 1u << 17;
    static constexpr quint32 controlFlag = 1u << 18;
    static constexpr quint32 optionFlag = 1u << 19;
    static constexpr quint32 commandFlag = 1u << 20;
    static constexpr quint32 numericPadFlag = 1u << 21;
    static constexpr quint32 helpFlag = 1u << 22;
    static constexpr quint32 functionFlag = 1u << 23;
    static constexpr quint32 deviceIndependentFlagsMask = 0xFFFF0000u;

    static constexpr quint16 escapeKeyCode = 53;
    static constexpr quint16 deleteKeyCode = 51;

    Kind kind = Kind::keyDown;
    quint16 keyCode = 0;
    quint32 modifierFlags = 0;
    // What the key types without any modifier ("a" for A).
    QString charactersIgnoringModifiers;

    static RecorderKeyEvent keyDown(quint16 keyCode, quint32 flags, QString characters = {})
    {
        return {Kind::keyDown, keyCode, flags, std::move(characters)};
    }
    static RecorderKeyEvent modifiersChanged(quint32 flags) { return {Kind::modifiersChanged, 0, flags, {}}; }

    friend bool operator==(const RecorderKeyEvent&, const RecorderKeyEvent&) = default;
};

// The symbols of the held modifiers among Control, Option, Shift and Command, in that order,
// without separator ("⌃⇧"); empty when none is held. Caps Lock and Fn have none.
QString modifierSymbols(quint32 flags);

// The binding a recorded key-down makes (foundation::bindingFromKeyDown): key code, the Carbon
// bits of the held modifiers among Control, Option, Shift and Command, and the modifier symbols
// followed by the key's name. None when none of those four is held or the key has no name. Keys
// are named by the recorder's table (↩ ⇥ Space ⌫ ↖ ⇞ ⌦ ↘ ⇟ ← → ↓ ↑), then by the keyboard
// registry's symbol (F1...F20), then by the character the key types without modifiers,
// upper-cased; never by a control character.
std::optional<core::ShortcutBinding> bindingFromKeyDown(const RecorderKeyEvent& event);

} // namespace vl::shortcuts
