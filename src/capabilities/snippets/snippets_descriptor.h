#pragma once

// The declaration of the Snippets capability: its tab, page, shortcut (unbound by default) and
// the permissions keyword expansion uses.
#include "core/capability_descriptor.h"

namespace vl::snippets {

// Built once on first use; every call returns a copy of the same value.
vl::core::CapabilityDescriptor snippetsDescriptor();

} // namespace vl::snippets
