#pragma once

// The product's eleven capability declarations, gathered from the capability modules for the
// process entry to register in the catalogue.
#include "core/capability_descriptor.h"

#include <vector>

namespace vl::app {

// In catalogue order: quickSearch, clipboardHistory, screenshotTools, dictation,
// windowManagement, keyboardShortcutter, snippets, timer, emojiPicker, translation, keystrokes.
std::vector<core::CapabilityDescriptor> builtInCapabilityDescriptors();

} // namespace vl::app
