#pragma once

// The Shortcut Coach with the desktop's pieces: AT-SPI for other applications, the X server's own
// window stack for the window under a click, the record hub for the pointer; off an X11 desktop a
// coach that cannot start.
#include "framework/capability_module.h"
#include "framework/capability_services.h"

#include <memory>

namespace vl::coach {

std::shared_ptr<app::CapabilityModule> makeShortcutCoachModule(const app::CapabilityServices& services);

} // namespace vl::coach
