#pragma once

// The declaration of the Keystrokes capability: its page, the Show & Hide action and shortcut
// (unbound by default) and the eight display preferences. It has no Quick Search tab.
#include "core/capability_descriptor.h"

namespace vl::keystrokes {

// Built once on first use; every call returns a copy of the same value.
vl::core::CapabilityDescriptor keystrokesDescriptor();

} // namespace vl::keystrokes
