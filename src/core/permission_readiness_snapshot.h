#pragma once

// The permission situation at one moment: which permissions the enabled capabilities need, what
// the coordinator reported for each, and which wait for a relaunch. Drives the Dock badge, the
// settings sidebar's attention count and step-by-step set-up.
#include "core/capability.h"
#include "core/mac_permission.h"
#include "core/permission_authorization_state.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace vl::core {

// Given a capability, the permissions it can do without at this moment.
using PermissionsToLeaveOut = std::function<std::set<MacPermission>(Capability)>;

struct PermissionReadinessSnapshot {
    std::vector<MacPermission> requiredPermissions; // case order, each once
    std::map<MacPermission, PermissionAuthorizationState> states; // a permission may be missing
    std::set<MacPermission> permissionsRequiringRelaunch;

    PermissionReadinessSnapshot() = default;
    // Reads the catalogue: every enabled capability must be registered.
    PermissionReadinessSnapshot(const std::set<Capability>& enabledCapabilities,
                                std::map<MacPermission, PermissionAuthorizationState> states,
                                std::set<MacPermission> permissionsRequiringRelaunch,
                                const PermissionsToLeaveOut& leaveOut);

    friend bool operator==(const PermissionReadinessSnapshot&, const PermissionReadinessSnapshot&) = default;

    // The recorded state; `required` when nothing is recorded.
    PermissionAuthorizationState state(MacPermission permission) const;
    // Required permissions, in order, that are not granted or are granted but wait for a relaunch.
    std::vector<MacPermission> outstandingPermissions() const;
    std::optional<MacPermission> firstOutstandingPermission() const;
    int outstandingCount() const;
    int readyCount() const;
    bool isReady() const;
    bool needsRelaunch(MacPermission permission) const;
};

class PermissionSetupPlan {
public:
    PermissionSetupPlan() = delete;

    // The permissions set-up walks the user through for these capabilities, in case order.
    static std::vector<MacPermission> requiredPermissions(const std::set<Capability>& capabilities,
                                                          const PermissionsToLeaveOut& leaveOut);
};

} // namespace vl::core
