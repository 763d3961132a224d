#pragma once

// Hands the Dictation capability what only the application reaches: the dictation engine it
// built, the permission set-up flow, the Quick Search panel (its chip, copy and paste), the notch
// of the notice presenter, the update-safety policy and the desktop's overlay windows, audio
// player and file manager.
#include <QPointer>

#include <memory>

namespace vl::core {
class PermissionSetupHosting;
}
namespace vl::speech {
struct DictationStack;
}

namespace vl::app {

struct AppComposition;
class AppModel;
class AppPreferences;
class CapabilityModule;

std::shared_ptr<CapabilityModule> makeDictationModule(const AppComposition& record, AppPreferences& preferences,
                                                      speech::DictationStack* stack,
                                                      core::PermissionSetupHosting* setup,
                                                      std::shared_ptr<QPointer<AppModel>> cell = nullptr);

} // namespace vl::app
