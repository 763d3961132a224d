#pragma once

// The declaration of the Window Manager capability. It has no tab and no capability shortcuts:
// window actions keep bindings of their own.
#include "core/capability_descriptor.h"

namespace vl::windows {

// Built once on first use; every call returns a copy of the same value.
vl::core::CapabilityDescriptor windowManagerDescriptor();

} // namespace vl::windows
