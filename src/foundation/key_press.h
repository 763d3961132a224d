#pragma once

// Every key-down as the keystroke display and the recording input track see it.
#include "platform/input/input_modifiers.h"

#include <QHash>

#include <chrono>
#include <cstdint>
#include <initializer_list>

namespace vl::foundation {

// The modifiers held: control 1, option 2, shift 4, command 8, caps lock 16.
struct KeyModifiers {
    qint64 rawValue = 0;

    static constexpr qint64 control = 1;
    static constexpr qint64 option = 2;
    static constexpr qint64 shift = 4;
    static constexpr qint64 command = 8;
    static constexpr qint64 capsLock = 16;

    // The set of the given members (control, option, ...).
    static constexpr KeyModifiers of(std::initializer_list<qint64> members)
    {
        KeyModifiers result;
        for (qint64 member : members)
            result.rawValue |= member;
        return result;
    }

    bool contains(qint64 member) const { return (rawValue & member) == member; }

    // The Carbon modifier mask: control 0x1000, option 0x800, shift 0x200, command 0x100; caps
    // lock contributes nothing.
    quint16 carbonMask() const;

    static KeyModifiers from(platform::InputModifiers modifiers);

    friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

inline size_t qHash(const KeyModifiers& modifiers, size_t seed = 0)
{
    return ::qHash(modifiers.rawValue, seed);
}

struct KeyPress {
    // macOS virtual key code, or a local code for a key of the layout that has none
    // (platform::KeyTranslation::localKeyCode): written by the layout, never stored.
    quint16 keyCode = 0;
    KeyModifiers modifiers;
    bool isRepeat = false;
    // Posted by this program itself (the text paster's Command-V and backspaces).
    bool isSynthetic = false;
    // How long before it was handed over the key went down (on the input backend's clock); zero
    // when the desktop gave no time.
    std::chrono::milliseconds age{0};

    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

} // namespace vl::foundation
