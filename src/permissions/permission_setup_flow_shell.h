#pragma once

// What the permission set-up flow needs of the application model, which implements it and
// installs itself as the flow's shell at the end of its construction.
#include "core/capability.h"
#include "core/permission_readiness_snapshot.h"

#include <set>

namespace vl::permissions {

class PermissionSetupShell {
public:
    virtual ~PermissionSetupShell();

    // The enabled capabilities of the current capability context.
    virtual std::set<core::Capability> enabledCapabilities() const = 0;
    // The permissions those capabilities require (with each module's current supplement), the
    // coordinator's states and the permissions waiting for a relaunch.
    virtual core::PermissionReadinessSnapshot permissionReadiness(const std::set<core::Capability>& capabilities) const = 0;
    // Re-reads the permissions and re-evaluates everything that depends on them: coordinator
    // refresh, relaunch prompt update, the assistant's card check, the flow's advance, the
    // capabilities' refresh hooks and the Dock badge.
    virtual void refreshForActivation() = 0;
};

} // namespace vl::permissions
