#pragma once

// The text a key writes on the user's current keyboard layout. Keys are named by the program's
// stored key codes (mac_key_code.h); the Linux implementation finds the key of the active layout
// that the key monitor names with that code and asks xkbcommon what it types.
#include "platform/input/input_modifiers.h"

#include <QString>

#include <optional>

namespace vl::platform {

class KeyboardLayoutTranslating {
public:
    virtual ~KeyboardLayoutTranslating() = default;
    // What the key types with the modifiers held (only shift, option and caps lock change the
    // level; command and control are ignored); none when the layout has no such key or no layout
    // can be read.
    virtual std::optional<QString> characters(quint16 keyCode, InputModifiers modifiers) const = 0;
    // The key code the key monitor gives the keyboard's Print Screen key, which Linux desktops
    // take screenshots with; none where the layout has no such key.
    virtual std::optional<quint16> printScreenKeyCode() const { return std::nullopt; }
};

} // namespace vl::platform
