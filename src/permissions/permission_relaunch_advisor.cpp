#include "permissions/permission_relaunch_advisor.h"

#include <algorithm>

namespace vl::permissions {

using core::MacPermission;

bool PermissionRelaunchAdvisor::isTracked(MacPermission permission)
{
    return permission == MacPermission::accessibility || permission == MacPermission::inputMonitoring;
}

void PermissionRelaunchAdvisor::noteSettingsOpened(MacPermission permission)
{
    if (!isTracked(permission))
        return;
    if (std::find(permissionsAwaitingReturn.begin(), permissionsAwaitingReturn.end(), permission)
        == permissionsAwaitingReturn.end())
        permissionsAwaitingReturn.push_back(permission);
    std::erase(permissionsRequiringRelaunch, permission);
}

void PermissionRelaunchAdvisor::noteOpenedFromCard(MacPermission permission)
{
    if (isTracked(permission))
        permissionsOpenedFromCard.insert(permission);
}

bool PermissionRelaunchAdvisor::wasSentToSettings(MacPermission permission) const
{
    const auto contains = [permission](const std::vector<MacPermission>& list) {
        return std::find(list.begin(), list.end(), permission) != list.end();
    };
    return permissionsOpenedFromCard.contains(permission) || contains(permissionsAwaitingReturn)
        || contains(permissionsRequiringRelaunch);
}

} // namespace vl::permissions
