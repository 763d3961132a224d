#pragma once

// Makes the Clipboard History module of the running program: the history service over the same
// clipboard the Quick Search panel pastes through (so the panel's own writes stay out of the
// list), the front application of the workspace as the source of a copy, the panel's "/" filter
// for the Clipboard tab, and the panel's paste flow told about the history.
#include "framework/capability_module.h"

#include <memory>

namespace vl::app {

struct AppComposition;
class AppPreferences;
class QuickSearchWiring;

// `wiring` none: a simulated clipboard of the module's own. Off the desktop the history lives in a
// temporary folder, so nothing of the user's is read or written.
std::shared_ptr<CapabilityModule> makeClipboardModule(const AppComposition& record, AppPreferences& preferences,
                                                      const std::shared_ptr<QuickSearchWiring>& wiring);

} // namespace vl::app
