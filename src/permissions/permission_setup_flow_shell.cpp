#include "permissions/permission_setup_flow_shell.h"

namespace vl::permissions {

PermissionSetupShell::~PermissionSetupShell() = default;

} // namespace vl::permissions
