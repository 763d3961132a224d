#include "core/permission_authorization_state.h"

namespace vl::core {

QString toString(PermissionAuthorizationState state)
{
    using S = PermissionAuthorizationState;
    switch (state) {
    case S::notDetermined: return QStringLiteral("Not Requested");
    case S::required: return QStringLiteral("Required");
    case S::denied: return QStringLiteral("Denied");
    case S::restricted: return QStringLiteral("Restricted");
    case S::granted: return QStringLiteral("Granted");
    }
    return {};
}

std::optional<PermissionAuthorizationState> permissionAuthorizationStateFromString(QStringView rawValue)
{
    return support::fromString<PermissionAuthorizationState>(rawValue);
}

} // namespace vl::core
