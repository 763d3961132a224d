#pragma once

// Picks the input backend of this session (chooseInputBackendKind): X11 with an X display, the
// inert backend in a Wayland session without one, the simulated desktop without any display.
#include "platform/input/input_backend.h"

#include "support/clock.h"

#include <memory>

namespace vl::platform {

class SecureInputState;

// `clock` must be thread-safe and outlive the backend; `secureInput` (optional) is read at every
// delivered key event.
std::unique_ptr<InputBackend> makeInputBackend(const support::Clock& clock, SecureInputState* secureInput);
// The same for an explicit kind (and display for X11, empty meaning $DISPLAY).
std::unique_ptr<InputBackend> makeInputBackend(InputBackendKind kind, const QString& display,
                                               const support::Clock& clock, SecureInputState* secureInput);

} // namespace vl::platform
