#include "permissions/permission_setup_flow_assistant.h"

#include "permissions/permission_coordinator.h"

namespace vl::permissions {

PermissionSetupFlowAssistant::~PermissionSetupFlowAssistant() = default;

std::optional<core::MacPermission> PermissionSetupFlowAssistant::Presentation::subject() const
{
    switch (kind) {
    case Kind::applicationDrag:
    case Kind::enableSwitch:
    case Kind::systemSettingsFollowUp:
        return permission;
    case Kind::pasteSetup:
        return core::MacPermission::accessibility;
    case Kind::dictationSetup:
        return std::nullopt;
    }
    return std::nullopt;
}

void PermissionSetupFlowAssistant::refreshState(const PermissionCoordinator& coordinator)
{
    const std::optional<Presentation> shown = presentation();
    if (!shown)
        return;
    const std::optional<core::MacPermission> subject = shown->subject();
    if (subject && core::isGranted(coordinator.state(*subject)))
        close();
}

} // namespace vl::permissions
