#pragma once

// Posts synthetic key events into the application in front. Every event posted here is noted in
// the synthetic-event ledger, so the program's own monitors report it with isSynthetic set.
#include "platform/input/input_modifiers.h"

#include <cstdint>

namespace vl::platform {

class KeyPoster {
public:
    virtual ~KeyPoster() = default;

    // Presses the modifiers, presses and releases the key, and releases the modifiers in reverse
    // order. keyCode is a macOS virtual key code; the modifiers are meant as an application
    // shortcut, so on Linux Command is posted as Ctrl ("Command-V" is the paste chord Ctrl+V).
    // False when nothing was posted (no desktop, a key the desktop does not have).
    virtual bool postKeyChord(quint16 keyCode, InputModifiers modifiers) = 0;
};

} // namespace vl::platform
