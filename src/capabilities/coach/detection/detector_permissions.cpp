#include "capabilities/coach/detection/detector_permissions.h"

#include "platform/permissions/permission_system.h"

namespace vl::coach {

using platform::PrivacyAccess;
using platform::PrivacyPermission;

SystemDetectorPermissions::SystemDetectorPermissions(platform::PermissionSystem* permissions,
                                                     std::function<bool()> accessibilityEnabled)
    : m_permissions(permissions)
    , m_accessibilityEnabled(std::move(accessibilityEnabled))
{
}

std::vector<RequiredPermission> SystemDetectorPermissions::missingPermissions() const
{
    if (!m_permissions)
        return {RequiredPermission::accessibility, RequiredPermission::inputMonitoring};
    std::vector<RequiredPermission> missing;
    const bool accessibility = m_permissions->status(PrivacyPermission::accessibility).access == PrivacyAccess::granted
                               && (!m_accessibilityEnabled || m_accessibilityEnabled());
    if (!accessibility)
        missing.push_back(RequiredPermission::accessibility);
    if (m_permissions->status(PrivacyPermission::inputMonitoring).access != PrivacyAccess::granted)
        missing.push_back(RequiredPermission::inputMonitoring);
    return missing;
}

} // namespace vl::coach
