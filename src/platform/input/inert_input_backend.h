#pragma once

// The input backend of a session where no client may grab or listen to the whole desktop (a
// Wayland session): hot keys are refused, monitors do not start and nothing is posted.
#include "platform/input/input_backend.h"

namespace vl::platform {

class InertInputBackend final : public InputBackend {
public:
    InputBackendKind kind() const override { return InputBackendKind::inert; }
    std::unique_ptr<GlobalHotKeys> createHotKeys() override;
    std::unique_ptr<InputMonitor> createMonitor() override;
    std::unique_ptr<KeyPoster> createKeyPoster() override;
    const support::Clock* eventClock() const override { return nullptr; }
};

} // namespace vl::platform
