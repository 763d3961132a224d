#include "settings/simulated_permission_state.h"

namespace vl::settings {

using core::MacPermission;
using core::PermissionAuthorizationState;

PermissionAuthorizationState SimulatedPermissionState::state(MacPermission permission) const
{
    return m_states.value(permission, PermissionAuthorizationState::required);
}

bool SimulatedPermissionState::waitsForRelaunch(MacPermission permission) const
{
    return m_relaunch.count(permission) > 0;
}

void SimulatedPermissionState::recover(MacPermission permission)
{
    m_recoveries.push_back(permission);
}

void SimulatedPermissionState::setState(MacPermission permission, PermissionAuthorizationState state)
{
    if (this->state(permission) == state && m_states.contains(permission))
        return;
    m_states.insert(permission, state);
    Q_EMIT changed();
}

void SimulatedPermissionState::setWaitsForRelaunch(MacPermission permission, bool waits)
{
    if (waitsForRelaunch(permission) == waits)
        return;
    if (waits)
        m_relaunch.insert(permission);
    else
        m_relaunch.erase(permission);
    Q_EMIT changed();
}

void SimulatedPermissionState::setRequestInFlight(bool inFlight)
{
    if (m_inFlight == inFlight)
        return;
    m_inFlight = inFlight;
    Q_EMIT changed();
}

} // namespace vl::settings
