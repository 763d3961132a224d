#pragma once

// The settings step of the simulated desktop, and the one the Linux build runs: it counts the
// requests (tests read them) and fails only when a test asked it to.
#include "platform/system_shortcuts/system_settings_activating.h"

#include <optional>

namespace vl::platform {

class SimulatedSystemSettingsActivator final : public SystemSettingsActivating {
public:
    void activateSettings() override;

    // Requests so far, failed ones included.
    int activationCount() const { return m_activationCount; }
    // Every later request fails this way until cleared with none.
    void setFailure(std::optional<SystemSettingsActivationError::Kind> failure) { m_failure = failure; }

private:
    int m_activationCount = 0;
    std::optional<SystemSettingsActivationError::Kind> m_failure;
};

} // namespace vl::platform
