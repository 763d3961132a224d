#pragma once

// What the settings pages need of the permission layer: each permission's state, whether it waits
// for a relaunch, whether a request is in flight, and the two actions a permission row offers.
// The permission coordinator, relaunch prompt and set-up flow together provide it (through one
// adapter); SimulatedPermissionState stands in for the settings window's own tests.
//
// Main thread only.
#include "core/mac_permission.h"
#include "core/permission_authorization_state.h"

#include <QObject>

namespace vl::settings {

class PermissionStateProviding : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual core::PermissionAuthorizationState state(core::MacPermission permission) const = 0;
    // Granted in this run but only effective after a restart.
    virtual bool waitsForRelaunch(core::MacPermission permission) const = 0;
    // Some permission request is being asked right now (at most one at a time).
    virtual bool isRequestInFlight() const = 0;

    // Asks for the permission or opens its System Settings page, as the permission requires.
    virtual void recover(core::MacPermission permission) = 0;
    // Restarts the application so that waiting permissions take effect.
    virtual void restart() = 0;

Q_SIGNALS:
    // Any state, the relaunch list or the in-flight flag changed.
    void changed();
};

} // namespace vl::settings
