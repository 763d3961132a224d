#pragma once

// Where the user went to grant a permission and which permissions now wait for a relaunch. Only
// accessibility and input monitoring are tracked: they are the ones a running process may not
// see switched on.
#include "core/mac_permission.h"

#include <set>
#include <vector>

namespace vl::permissions {

struct PermissionRelaunchAdvisor {
    // Settings opened from outside the set-up card (the Permissions page, a capability's
    // settings); examined when the user returns to the application. No duplicates.
    std::vector<core::MacPermission> permissionsAwaitingReturn;
    // Settings opened from the set-up card; they drive the follow-up card instead of the alert.
    std::set<core::MacPermission> permissionsOpenedFromCard;
    // Went to grant, still not granted after returning. No duplicates.
    std::vector<core::MacPermission> permissionsRequiringRelaunch;

    friend bool operator==(const PermissionRelaunchAdvisor&, const PermissionRelaunchAdvisor&) = default;

    // Accessibility and input monitoring only: appended to permissionsAwaitingReturn unless
    // there, and no longer requiring a relaunch (the user went to look again).
    void noteSettingsOpened(core::MacPermission permission);
    // Accessibility and input monitoring only.
    void noteOpenedFromCard(core::MacPermission permission);

    // Whether the permission was sent to settings in any way that a follow-up card can pick up.
    bool wasSentToSettings(core::MacPermission permission) const;

    static bool isTracked(core::MacPermission permission);
};

} // namespace vl::permissions
