#pragma once

// The permission system of a session where nothing desktop-wide is reachable (Wayland): every
// permission reads restricted with the reason, requests complete at once and no settings
// application is opened, so callers show their written instructions.
#include "platform/permissions/permission_system.h"

namespace vl::platform {

class InertPermissionSystem final : public PermissionSystem {
public:
    // `reason`: why nothing is reachable, e.g. "Wayland sessions do not let one application
    // watch or control the others."
    explicit InertPermissionSystem(QString reason);

    PermissionStatus status(PrivacyPermission permission) const override;
    QCoro::Task<void> requestAccess(PrivacyPermission permission) override;
    void requestScreenCapture() override {}
    SettingsOpening openSettings(SettingsPane) override { return SettingsOpening::showInstructions; }

private:
    QString m_reason;
};

} // namespace vl::platform
