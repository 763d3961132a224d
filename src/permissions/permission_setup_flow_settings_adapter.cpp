#include "permissions/permission_setup_flow_settings_adapter.h"

#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "permissions/permission_setup_flow.h"

namespace vl::permissions {

PermissionSetupFlowSettingsAdapter::PermissionSetupFlowSettingsAdapter(PermissionCoordinator& coordinator,
                                                                       PermissionRelaunchPrompt& relaunch,
                                                                       PermissionSetupFlow& flow, QObject* parent)
    : settings::PermissionStateProviding(parent)
    , m_coordinator(coordinator)
    , m_relaunch(relaunch)
    , m_flow(flow)
{
    connect(&coordinator, &PermissionCoordinator::stateChanged, this, &PermissionStateProviding::changed);
    connect(&coordinator, &PermissionCoordinator::activeRequestChanged, this, &PermissionStateProviding::changed);
    connect(&relaunch, &PermissionRelaunchPrompt::permissionsRequiringRelaunchChanged, this,
            &PermissionStateProviding::changed);
}

core::PermissionAuthorizationState PermissionSetupFlowSettingsAdapter::state(core::MacPermission permission) const
{
    return m_coordinator.state(permission);
}

bool PermissionSetupFlowSettingsAdapter::waitsForRelaunch(core::MacPermission permission) const
{
    return m_relaunch.requiresRelaunch(permission);
}

bool PermissionSetupFlowSettingsAdapter::isRequestInFlight() const
{
    return m_coordinator.activeRequest().has_value();
}

void PermissionSetupFlowSettingsAdapter::recover(core::MacPermission permission)
{
    m_flow.recover(permission, false);
}

void PermissionSetupFlowSettingsAdapter::restart()
{
    m_relaunch.restart();
}

} // namespace vl::permissions
