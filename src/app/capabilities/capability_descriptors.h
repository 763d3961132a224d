#pragma once

// The product's eleven capability declarations, gathered from the capability modules for the
// process entry to register in the catalogue.
#include "core/capability_descriptor.h"

#include <vector>

namespace vl::app {

// In catalogue order: quickSearch, clipboardHistory, screenshotTools, dictation,
// windowManagement, keyboardShortcutter, snippets, timer, emojiPicker, translation, keystrokes.
// Each one's `isAvailable` comes from isBuiltInThisVersion.
std::vector<core::CapabilityDescriptor> builtInCapabilityDescriptors();

// Whether this version carries the capability's work (its module is built and wired).
bool isBuiltInThisVersion(core::Capability capability);

} // namespace vl::app
