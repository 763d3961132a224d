#pragma once

// The Shortcut Coach with the desktop's pieces: AT-SPI for other applications, the X server's own
// window stack for the window under a click, the record hub for the pointer.
#include <QPointer>

#include <memory>

namespace vl::app {

struct AppComposition;
class AppPreferences;
class AppModel;
class CapabilityModule;

// `cell`: the application model once it exists (the settings page reads it).
std::shared_ptr<CapabilityModule> makeCoachModule(AppComposition& record, AppPreferences& preferences,
                                                  std::shared_ptr<QPointer<AppModel>> cell);

} // namespace vl::app
