#pragma once

// The ScreenGrabs capability over the program's shared services.
#include "framework/capability_module.h"

#include <memory>

namespace vl::app {
struct CapabilityServices;
}

namespace vl::screengrabs {

std::shared_ptr<app::CapabilityModule> makeScreenGrabsModule(const app::CapabilityServices& shared);

} // namespace vl::screengrabs
