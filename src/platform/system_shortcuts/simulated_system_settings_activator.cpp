#include "platform/system_shortcuts/simulated_system_settings_activator.h"

namespace vl::platform {

void SimulatedSystemSettingsActivator::activateSettings()
{
    ++m_activationCount;
    if (m_failure)
        throw SystemSettingsActivationError(*m_failure);
}

} // namespace vl::platform
