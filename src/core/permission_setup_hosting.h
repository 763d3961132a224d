#pragma once

// The face of the permission set-up flow towards capabilities' set-up screens (Dictation holds the
// flow through it): whether a run goes on, what one capability still lacks, and offering its
// set-up.
#include "core/capability.h"
#include "core/mac_permission.h"

#include <vector>

namespace vl::core {

class PermissionSetupHosting {
public:
    virtual ~PermissionSetupHosting();

    virtual bool isRunning() const = 0;
    // The shell's refresh for activation; nothing without a shell.
    virtual void refreshPermissions() = 0;
    // The outstanding permissions of one capability (not granted, or granted but waiting for a
    // relaunch); empty without a shell.
    virtual std::vector<MacPermission> missingPermissions(Capability capability) const = 0;
    // Shows the follow-up card when one of the permissions was sent to settings, otherwise the
    // Dictation offer for them.
    virtual void offerCapabilitySetup(const std::vector<MacPermission>& missing) = 0;
    // Restarts polling and tries the presented step again.
    virtual void recheckPresentedStep() = 0;
};

} // namespace vl::core
