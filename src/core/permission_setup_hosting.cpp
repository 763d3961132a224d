#include "core/permission_setup_hosting.h"

namespace vl::core {

PermissionSetupHosting::~PermissionSetupHosting() = default;

} // namespace vl::core
