#pragma once

// The declaration of the Emoji Picker capability: its tab, page, shortcut (unbound by default)
// and the three picking preferences.
#include "core/capability_descriptor.h"

namespace vl::emoji {

// Built once on first use; every call returns a copy of the same value.
vl::core::CapabilityDescriptor emojiPickerDescriptor();

} // namespace vl::emoji
