#include "core/permission_readiness_snapshot.h"

#include "core/capability_catalog.h"

namespace vl::core {

PermissionReadinessSnapshot::PermissionReadinessSnapshot(
    const std::set<Capability>& enabledCapabilities, std::map<MacPermission, PermissionAuthorizationState> states,
    std::set<MacPermission> permissionsRequiringRelaunch, const PermissionsToLeaveOut& leaveOut)
    : requiredPermissions(CapabilityCatalog::requiredPermissions(enabledCapabilities, leaveOut))
    , states(std::move(states))
    , permissionsRequiringRelaunch(std::move(permissionsRequiringRelaunch))
{
}

PermissionAuthorizationState PermissionReadinessSnapshot::state(MacPermission permission) const
{
    const auto found = states.find(permission);
    return found == states.end() ? PermissionAuthorizationState::required : found->second;
}

std::vector<MacPermission> PermissionReadinessSnapshot::outstandingPermissions() const
{
    std::vector<MacPermission> outstanding;
    for (MacPermission permission : requiredPermissions) {
        if (!isGranted(state(permission)) || needsRelaunch(permission))
            outstanding.push_back(permission);
    }
    return outstanding;
}

std::optional<MacPermission> PermissionReadinessSnapshot::firstOutstandingPermission() const
{
    const auto outstanding = outstandingPermissions();
    if (outstanding.empty())
        return std::nullopt;
    return outstanding.front();
}

int PermissionReadinessSnapshot::outstandingCount() const
{
    return static_cast<int>(outstandingPermissions().size());
}

int PermissionReadinessSnapshot::readyCount() const
{
    return static_cast<int>(requiredPermissions.size()) - outstandingCount();
}

bool PermissionReadinessSnapshot::isReady() const
{
    return outstandingCount() == 0;
}

bool PermissionReadinessSnapshot::needsRelaunch(MacPermission permission) const
{
    return permissionsRequiringRelaunch.contains(permission);
}

std::vector<MacPermission> PermissionSetupPlan::requiredPermissions(const std::set<Capability>& capabilities,
                                                                    const PermissionsToLeaveOut& leaveOut)
{
    return CapabilityCatalog::requiredPermissions(capabilities, leaveOut);
}

} // namespace vl::core
