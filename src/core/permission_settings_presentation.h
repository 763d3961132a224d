#pragma once

// What the Permissions settings page shows for each permission: the rows, the action each row
// offers and the button that performs it.
#include "core/mac_permission.h"
#include "core/permission_authorization_state.h"

#include <QString>

#include <array>
#include <optional>

namespace vl::core {

enum class PermissionSettingsRowAction { restartVellumet, requestAccess, recoverInSystemSettings, granted };

struct PermissionRowButton {
    QString title;
    QString accessibilityLabel;
    std::optional<QString> accessibilityHint;

    friend bool operator==(const PermissionRowButton&, const PermissionRowButton&) = default;
};

class PermissionSettingsPresentation {
public:
    PermissionSettingsPresentation() = delete;

    // The rows of the page: the five permissions in case order.
    static std::array<MacPermission, 5> permissions();

    // A pending relaunch wins over every state, so a permission granted in this run shows
    // "Restart" until the program restarts.
    static PermissionSettingsRowAction rowAction(MacPermission permission, PermissionAuthorizationState state,
                                                 bool waitsForRelaunch);

    // Empty for a granted permission: the row shows no button.
    static std::optional<PermissionRowButton> rowButton(MacPermission permission, PermissionSettingsRowAction action);
};

} // namespace vl::core
