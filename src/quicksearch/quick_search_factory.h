#pragma once

// Quick Search as the table of capabilities makes it: the module that owns the panel's hot key,
// over the panel the composition root built (its Search tab), with its settings page.
#include "framework/capability_module.h"
#include "framework/capability_services.h"

#include <memory>

namespace vl::quicksearch {

std::shared_ptr<app::CapabilityModule> makeQuickSearchModule(const app::CapabilityServices& services);

} // namespace vl::quicksearch
