#pragma once

// Makes the input backend of this process's desktop session (platform/desktop_session.h): X11 in
// an X11 session on xcb, the inert backend under Wayland and XWayland, the simulated desktop
// without a display.
#include "platform/input/input_backend.h"

#include "support/clock.h"

#include <memory>

namespace vl::platform {

class SecureInputState;

// `clock` must be thread-safe and outlive the backend; `secureInput` (optional) is read at every
// delivered key event. Needs the QGuiApplication, whose platform is part of the session rule.
std::unique_ptr<InputBackend> makeInputBackend(const support::Clock& clock, SecureInputState* secureInput);
// The same for an explicit kind (and display for X11, empty meaning $DISPLAY).
std::unique_ptr<InputBackend> makeInputBackend(InputBackendKind kind, const QString& display,
                                               const support::Clock& clock, SecureInputState* secureInput);

} // namespace vl::platform
