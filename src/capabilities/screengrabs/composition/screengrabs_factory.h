#pragma once

// The ScreenGrabs capability over the program's shared services.
#include "framework/capability_module.h"

#include <memory>

namespace vl::app {
struct CapabilityServices;
}
namespace vl::settings {
class PluginPreferenceStore;
}
namespace vl::shortcuts {
class SymbolicHotKeyPreferences;
class SystemScreenshotShortcutTakeover;
} // namespace vl::shortcuts

namespace vl::screengrabs {

std::shared_ptr<app::CapabilityModule> makeScreenGrabsModule(const app::CapabilityServices& shared);

// The takeover of the system's screenshot shortcuts over `hotKeys` (kept while it lives), whose
// taken-over and left-alone sets are read from and written to the ScreenGrabs settings of
// `plugins`; no change handler yet.
std::shared_ptr<shortcuts::SystemScreenshotShortcutTakeover>
makeScreenshotShortcutTakeover(std::shared_ptr<shortcuts::SymbolicHotKeyPreferences> hotKeys,
                               settings::PluginPreferenceStore& plugins);

} // namespace vl::screengrabs
