#pragma once

// Builds the Snippets module and everything it stands on: the library file, the keyring, and
// keyword expansion over the desktop's keyboard monitor, key poster and clipboard. Without a
// desktop the library lives in memory and expansion never starts.
#include "app/composition/app_model.h"

#include <memory>

namespace vl::app {

struct AppComposition;
class CapabilityModule;

std::shared_ptr<CapabilityModule> makeSnippetsModule(AppComposition& record, const QuickSearchHooks& quickSearch);

} // namespace vl::app
