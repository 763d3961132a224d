#pragma once

// The declaration of the Dictation capability: its history tab, page, the Start & Stop and
// Cancel shortcuts, its permission uses and the running-dictation critical operation.
#include "core/capability_descriptor.h"

namespace vl::dictation {

// Built once on first use; every call returns a copy of the same value.
vl::core::CapabilityDescriptor dictationDescriptor();

} // namespace vl::dictation
