#pragma once

// Posts synthetic key events into the application in front. Every event posted here is noted in
// the synthetic-event ledger, so the program's own monitors report it with isSynthetic set.
#include "platform/input/input_modifiers.h"

#include <cstdint>
#include <functional>

namespace vl::platform {

class KeyPoster {
public:
    virtual ~KeyPoster() = default;

    // Presses the modifiers, presses and releases the key, and releases the modifiers in reverse
    // order. keyCode is a macOS virtual key code; the modifiers are meant as an application
    // shortcut, so on Linux Command is posted as Ctrl ("Command-V" is the paste chord Ctrl+V).
    // False when nothing will be posted (no desktop, a key the desktop does not have).
    //
    // Chords go out in the order they were asked for, but not always at once: a modifier key the
    // user still holds would join the chord, so a poster may hold its chords back until the user
    // has let go (on X11 for about a second at most). Whatever must follow the keys (putting a
    // borrowed clipboard back) waits for whenPosted.
    virtual bool postKeyChord(quint16 keyCode, InputModifiers modifiers) = 0;

    // Runs `done` on the main thread once every chord asked for before this call has gone out: at
    // once when none waits.
    virtual void whenPosted(std::function<void()> done)
    {
        if (done)
            done();
    }

    // Runs `ready` on the main thread once a chord asked for then would go out at once: after the
    // chords that wait, when the user holds no modifier (or at the poster's deadline, with the
    // held keys released). At once when nothing holds the keys back. For a caller whose keys must
    // not meet the user's next ones: it can see what the user typed meanwhile before it posts.
    virtual void whenReadyToType(std::function<void()> ready)
    {
        if (ready)
            ready();
    }
};

} // namespace vl::platform
