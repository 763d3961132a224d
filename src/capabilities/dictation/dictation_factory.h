#pragma once

// Dictation as the running program has it: the dictation engine (on the desktop the microphone
// through Qt Multimedia and the recogniser over pocketsphinx, recordings read through libav;
// elsewhere simulated ones), pasting through the program's one paster and clipboard restorer,
// the Translate panel of a result, and the settings page.
#include "framework/capability_module.h"
#include "framework/capability_services.h"

#include <memory>

namespace vl::dictation {

std::shared_ptr<app::CapabilityModule> makeDictationModule(const app::CapabilityServices& services);

} // namespace vl::dictation
