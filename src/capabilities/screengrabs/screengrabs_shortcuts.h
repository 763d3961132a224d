#pragma once

// Which global shortcuts take screenshots, and which key combinations ScreenGrabs holds right
// now: the three screenshot shortcuts in their fixed order, then the recording shortcut while the
// program records; each only when a binding is stored.
#include "core/capability_shortcut.h"
#include "core/shortcut_binding.h"

#include <vector>

namespace vl::app {
class ShortcutBindingsReading;
}

namespace vl::screengrabs {

// screenshotScreen, screenshotScreenAndEdit, screenshotAreaAndEdit.
std::vector<core::CapabilityShortcut> screenshotShortcuts();

// The stored bindings of those shortcuts (and of "screencast" when `recordsScreen`), in that
// order, not de-duplicated; empty without bindings.
std::vector<core::ShortcutBinding> boundScreengrabsShortcuts(const app::ShortcutBindingsReading* bindings,
                                                             bool recordsScreen);

} // namespace vl::screengrabs
