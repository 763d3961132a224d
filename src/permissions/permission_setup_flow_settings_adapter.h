#pragma once

// The settings window's view of the permission layer (PermissionStateProviding), over the
// coordinator (states, request in flight), the relaunch prompt (waits for relaunch, restart) and
// the set-up flow (recover from a settings page). Its changed() follows all three.
//
// Main thread only.
#include "settings/permission_state_providing.h"

namespace vl::permissions {

class PermissionCoordinator;
class PermissionRelaunchPrompt;
class PermissionSetupFlow;

class PermissionSetupFlowSettingsAdapter final : public settings::PermissionStateProviding {
    Q_OBJECT

public:
    // All three must outlive the adapter.
    PermissionSetupFlowSettingsAdapter(PermissionCoordinator& coordinator, PermissionRelaunchPrompt& relaunch,
                                       PermissionSetupFlow& flow, QObject* parent = nullptr);

    core::PermissionAuthorizationState state(core::MacPermission permission) const override;
    bool waitsForRelaunch(core::MacPermission permission) const override;
    bool isRequestInFlight() const override;
    // The set-up flow's recover from a settings page (not from the card).
    void recover(core::MacPermission permission) override;
    void restart() override;

private:
    PermissionCoordinator& m_coordinator;
    PermissionRelaunchPrompt& m_relaunch;
    PermissionSetupFlow& m_flow;
};

} // namespace vl::permissions
