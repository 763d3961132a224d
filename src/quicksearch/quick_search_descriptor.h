#pragma once

// The declaration of the Quick Search capability: the panel's own Search tab, its shortcut and
// its settings page. It is the one capability that cannot be turned off.
#include "core/capability_descriptor.h"

namespace vl::quicksearch {

// Built once on first use; every call returns a copy of the same value.
vl::core::CapabilityDescriptor quickSearchDescriptor();

} // namespace vl::quicksearch
