#pragma once

// The declaration of the Clipboard History capability: its Clipboard tab, shortcut and page.
#include "core/capability_descriptor.h"

namespace vl::clipboard {

// Built once on first use; every call returns a copy of the same value.
vl::core::CapabilityDescriptor clipboardHistoryDescriptor();

} // namespace vl::clipboard
