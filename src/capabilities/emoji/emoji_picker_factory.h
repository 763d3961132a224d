#pragma once

// The Emoji Picker over the recents of the product folder (or of a temporary folder where the
// program does not reach the desktop) and the catalogue beside the program; its emoji join the
// Search tab of the panel.
#include "framework/capability_module.h"
#include "framework/capability_services.h"

#include <memory>

namespace vl::emoji {

std::shared_ptr<app::CapabilityModule> makeEmojiPickerModule(const app::CapabilityServices& services);

} // namespace vl::emoji
