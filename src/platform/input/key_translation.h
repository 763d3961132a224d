#pragma once

// The one table that translates between the program's stored key form (macOS virtual key codes
// and the Carbon-style modifier bits) and X11 (keysyms and modifier state bits). Everything above
// the Linux backends speaks the stored form; only the backends call these functions.
//
// Keys are matched by their base keysym (the symbol a key types without modifiers), so a binding
// follows the letter printed on the user's layout, as Linux applications' own shortcuts do.
//
// Modifiers: Command = Super (Mod4), Control = Ctrl, Option = Alt (Mod1), Shift = Shift, Caps
// Lock = Lock. Num Lock (Mod2) has no stored form; grabs register its variants and events drop it.
// A chord posted into an application maps Command to Ctrl, the primary modifier of Linux
// applications, so that a posted "Command-V" pastes.
#include "platform/input/input_modifiers.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vl::platform {

class KeyTranslation {
public:
    KeyTranslation() = delete;

    // X11 core modifier state bits.
    static constexpr quint16 xShiftMask = 0x01;
    static constexpr quint16 xLockMask = 0x02;
    static constexpr quint16 xControlMask = 0x04;
    static constexpr quint16 xMod1Mask = 0x08; // Alt
    static constexpr quint16 xMod2Mask = 0x10; // Num Lock
    static constexpr quint16 xMod4Mask = 0x40; // Super

    // The base keysym of the key with that macOS key code; none when X11 has no such key.
    static std::optional<quint32> keysymForMacKeyCode(quint16 keyCode);
    // The keysym a synthetic press of that key posts: as keysymForMacKeyCode, except that the key in
    // the Help key's place is Insert on a Linux keyboard, the key applications bind (Shift+Insert).
    static std::optional<quint32> postedKeysymForMacKeyCode(quint16 keyCode);
    // The macOS key code of a keysym; upper-case letters count as their lower-case key and the
    // keypad's navigation symbols (Num Lock off) as their keypad digit. None when unknown.
    static std::optional<quint16> macKeyCodeForKeysym(quint32 keysym);

    // Local key codes. The stored key form has codes only for the keys of a Mac keyboard; a key of
    // the user's layout that has none of them (ö on a German keyboard, & on a French one) would
    // otherwise reach the key display as unknown and never be written. Such a key gets a code
    // that names its X keycode instead, so that the layout can still say what it types. These
    // codes mean something only on this desktop and this keymap: they are never stored, never
    // synced and never match a binding. They lie above every stored code and below
    // KeyEvent::unknownKeyCode (0xFFFF), which no local code ever equals.
    static constexpr quint16 localKeyCodeBase = 0x8000;
    // The local code of an X keycode (X keycodes are 8 to 255); none for a keycode above 255.
    static constexpr std::optional<quint16> localKeyCode(quint32 xKeycode)
    {
        if (xKeycode > 0xFF)
            return std::nullopt;
        return quint16(localKeyCodeBase | xKeycode);
    }
    // The X keycode a local code names; none for every other code (stored codes included).
    static constexpr std::optional<quint32> xKeycodeOfLocalKeyCode(quint16 keyCode)
    {
        if ((keyCode & 0xFF00) != localKeyCodeBase)
            return std::nullopt;
        return quint32(keyCode & 0xFF);
    }
    static constexpr bool isLocalKeyCode(quint16 keyCode) { return xKeycodeOfLocalKeyCode(keyCode).has_value(); }

    // The X11 state bits of the binding modifiers in a grab (caps lock is never part of a grab).
    static quint16 grabState(InputModifiers modifiers);
    // The modifiers of an X11 state; Num Lock and the other ModN bits are dropped.
    static InputModifiers modifiersFromState(quint16 state);
    // The variants of a grab's state that must be grabbed too, so that the hot key fires with
    // Caps Lock, Num Lock or both on: the state itself first.
    static std::vector<quint16> lockVariants(quint16 state);

    // The modifier keys (keysyms, in pressing order) that a chord posted into an application
    // presses: Command and Control both press Control_L, Option Alt_L, Shift Shift_L.
    static std::vector<quint32> applicationChordModifierKeysyms(InputModifiers modifiers);
};

} // namespace vl::platform
