#pragma once

// The Timers module over the timers file, the wall clock, logind's wake signal, the alarm card
// and the desktop's alarm sound; off the desktop over a store in memory and silent alerts.
#include "framework/capability_module.h"
#include "framework/capability_services.h"

#include <memory>

namespace vl::timers {

std::shared_ptr<app::CapabilityModule> makeTimerModule(const app::CapabilityServices& services);

} // namespace vl::timers
