#pragma once

// Builds the Keystrokes module and the one key display it shares with recordings: the key and
// pointer monitors over the desktop's input, the overlay panels on the desktop's window system,
// the user's keyboard layout, the secure-input state that password fields set, and the names of
// the program's own global shortcuts. Without a desktop the display draws nothing.
#include <memory>

namespace vl::app {

struct AppComposition;
class AppPreferences;
class CapabilityModule;
class MenuBarStatus;

std::shared_ptr<CapabilityModule> makeKeystrokesModule(AppComposition& record, AppPreferences& preferences,
                                                       MenuBarStatus& status);

} // namespace vl::app
