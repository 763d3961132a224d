#pragma once

// Builds the Snippets module and everything it stands on: the library file, the keyring, and
// keyword expansion over the desktop's keyboard monitor, the program's text paster and clipboard
// restorer. Without a desktop the library lives in memory and expansion never starts.
#include "framework/capability_module.h"
#include "framework/capability_services.h"

#include <memory>

namespace vl::snippets {

std::shared_ptr<app::CapabilityModule> makeSnippetsModule(const app::CapabilityServices& services);

} // namespace vl::snippets
