#include "platform/input/linux/input_backend_factory.h"

#include "platform/input/inert_input_backend.h"
#include "platform/input/linux/x11_input_backend.h"
#include "platform/input/simulated_input.h"

namespace vl::platform {

std::unique_ptr<InputBackend> makeInputBackend(const support::Clock& clock, SecureInputState* secureInput)
{
    return makeInputBackend(inputBackendKind(currentDesktopSession()), {}, clock, secureInput);
}

std::unique_ptr<InputBackend> makeInputBackend(InputBackendKind kind, const QString& display,
                                               const support::Clock& clock, SecureInputState* secureInput)
{
    switch (kind) {
    case InputBackendKind::x11:
        return std::make_unique<X11InputBackend>(display, clock, secureInput);
    case InputBackendKind::inert:
        return std::make_unique<InertInputBackend>();
    case InputBackendKind::simulated:
        return std::make_unique<SimulatedInput>(clock, secureInput);
    }
    return std::make_unique<InertInputBackend>();
}

} // namespace vl::platform
