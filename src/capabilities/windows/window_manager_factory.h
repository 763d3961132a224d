#pragma once

// The Window Manager over the X11 window manager's windows in an X11 session (inert elsewhere),
// drag-to-snap over the desktop's input monitor with its preview overlay, and the application's
// update safety.
#include "framework/capability_module.h"
#include "framework/capability_services.h"

#include <memory>

namespace vl::windows {

std::shared_ptr<app::CapabilityModule> makeWindowManagerModule(const app::CapabilityServices& services);

} // namespace vl::windows
