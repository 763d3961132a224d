#include "core/permission_settings_presentation.h"

#include "core/permission_model.h"

namespace vl::core {

std::array<MacPermission, 5> PermissionSettingsPresentation::permissions()
{
    return allCasesOf(MacPermission{});
}

PermissionSettingsRowAction PermissionSettingsPresentation::rowAction(MacPermission permission,
                                                                      PermissionAuthorizationState state,
                                                                      bool waitsForRelaunch)
{
    if (waitsForRelaunch)
        return PermissionSettingsRowAction::restartVellumet;
    switch (recoveryAction(permission, state)) {
    case PermissionRecoveryAction::none: return PermissionSettingsRowAction::granted;
    case PermissionRecoveryAction::request: return PermissionSettingsRowAction::requestAccess;
    case PermissionRecoveryAction::openSystemSettings: break;
    }
    return PermissionSettingsRowAction::recoverInSystemSettings;
}

std::optional<PermissionRowButton> PermissionSettingsPresentation::rowButton(MacPermission permission,
                                                                             PermissionSettingsRowAction action)
{
    const QString allow = QStringLiteral("Allow\u2026");
    const QString allowLabel = QStringLiteral("Allow ") + title(permission);
    switch (action) {
    case PermissionSettingsRowAction::restartVellumet:
        return PermissionRowButton{QStringLiteral("Restart"), QStringLiteral("Restart Vellumet"), std::nullopt};
    case PermissionSettingsRowAction::requestAccess: return PermissionRowButton{allow, allowLabel, std::nullopt};
    case PermissionSettingsRowAction::recoverInSystemSettings:
        return PermissionRowButton{allow, allowLabel,
                                   QStringLiteral("Opens Settings for ") + title(permission) + QLatin1Char('.')};
    case PermissionSettingsRowAction::granted: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vl::core
