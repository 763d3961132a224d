#pragma once

// The declaration of the Timers capability: its tab, page, shortcut (unbound by default) and
// the three alarm and menu-bar preferences.
#include "core/capability_descriptor.h"

namespace vl::timers {

// Built once on first use; every call returns a copy of the same value.
vl::core::CapabilityDescriptor timersDescriptor();

} // namespace vl::timers
