#include "platform/permissions/inert_permission_system.h"

namespace vl::platform {

InertPermissionSystem::InertPermissionSystem(QString reason)
    : m_reason(std::move(reason))
{
}

PermissionStatus InertPermissionSystem::status(PrivacyPermission) const
{
    return {PrivacyAccess::restricted, m_reason};
}

QCoro::Task<void> InertPermissionSystem::requestAccess(PrivacyPermission)
{
    co_return;
}

} // namespace vl::platform
