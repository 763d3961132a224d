#pragma once

// Makes the Clipboard History module of the running program: the history service over the same
// clipboard the Quick Search panel pastes through (so the panel's own writes stay out of the
// list), the front application of the workspace as the source of a copy, the panel's "/" filter
// for the Clipboard tab. Without a panel, over a simulated clipboard of its own; off the desktop
// the history lives in a temporary folder, so nothing of the user's is read or written.
#include "framework/capability_module.h"
#include "framework/capability_services.h"

#include <memory>

namespace vl::clipboard {

std::shared_ptr<app::CapabilityModule> makeClipboardHistoryModule(const app::CapabilityServices& services);

} // namespace vl::clipboard
