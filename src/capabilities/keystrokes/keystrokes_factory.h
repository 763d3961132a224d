#pragma once

// Builds the Keystrokes module and the one key display it shares with recordings: the key and
// pointer monitors over the desktop's input, the overlay panels on the desktop's window system,
// the user's keyboard layout, the secure-input state that password fields set, and the names of
// the program's own global shortcuts. Without a desktop the display draws nothing.
#include "framework/capability_module.h"
#include "framework/capability_services.h"

#include <memory>

namespace vl::keystrokes {

class KeyDisplay;

// Points the display at the rest of the program, each part held weakly: presses are named after
// the global shortcuts in force, or after the Quick Search panel's keys while that panel has the
// keyboard; the program's own screenshot shortcuts and the system's screenshot keys (from the
// symbolic hot keys, the defaults when they cannot be read) make it step aside.
void connectKeyDisplay(KeyDisplay& display, const app::CapabilityServices& services);

std::shared_ptr<app::CapabilityModule> makeKeystrokesModule(const app::CapabilityServices& services);

} // namespace vl::keystrokes
