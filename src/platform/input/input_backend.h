#pragma once

// One desktop's input services: desktop-wide hot keys, listen-only monitors and the synthetic
// key poster. The composition root makes one backend (makeInputBackend picks X11, inert or
// simulated) and hands its parts to the services that need them.
#include "platform/desktop_session.h"
#include "platform/input/global_hot_keys.h"
#include "platform/input/input_monitor.h"
#include "platform/input/key_poster.h"
#include "platform/input/keyboard_hold.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace vl::support {
class Clock;
}

namespace vl::platform {

enum class InputBackendKind {
    x11,       // an X11 display: grabs, XRecord and XTest
    inert,     // a Wayland (or XWayland) session: no desktop-wide input; everything reports unavailable
    simulated, // no display at all: the simulated desktop
};

constexpr std::array<InputBackendKind, 3> allCasesOf(InputBackendKind)
{
    return {InputBackendKind::x11, InputBackendKind::inert, InputBackendKind::simulated};
}
QString toString(InputBackendKind kind);

// The backend a session supports: X11 in an X11 session, the inert backend under Wayland (which
// lets no client listen to or grab the whole desktop), the simulated desktop without a display.
InputBackendKind inputBackendKind(DesktopSession session);

class InputBackend {
public:
    virtual ~InputBackend() = default;

    virtual InputBackendKind kind() const = 0;
    // Each call makes a new, independent object; the backend must outlive all of them.
    virtual std::unique_ptr<GlobalHotKeys> createHotKeys() = 0;
    virtual std::unique_ptr<InputMonitor> createMonitor() = 0;
    virtual std::unique_ptr<KeyPoster> createKeyPoster() = 0;
    // None where the desktop offers no way to hold the user's keys (the simulated and inert
    // backends).
    virtual std::unique_ptr<KeyboardHold> createKeyboardHold() { return nullptr; }
    // The clock on whose elapsed() time base its monitors stamp events (KeyEvent and PointerEvent
    // timestamps): a listener that wants an event's age reads this clock, not one of its own.
    // None when the backend reports no events.
    virtual const support::Clock* eventClock() const = 0;
};

} // namespace vl::platform
