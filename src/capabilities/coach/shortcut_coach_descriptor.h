#pragma once

// The declaration of the Shortcut Coach capability (identifier "keyboardShortcutter"): its
// Hotkeys tab and page. It has no global shortcut and no preferences.
#include "core/capability_descriptor.h"

namespace vl::coach {

// Built once on first use; every call returns a copy of the same value.
vl::core::CapabilityDescriptor shortcutCoachDescriptor();

} // namespace vl::coach
