#include "permissions/permission_setup_flow_hosting.h"

namespace vl::permissions {

PermissionSetupHosting::~PermissionSetupHosting() = default;

} // namespace vl::permissions
