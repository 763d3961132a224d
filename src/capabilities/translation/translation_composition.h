#pragma once

// Builds the Translation capability and everything it stands on: Apertium (when installed), the
// recent translations file, eSpeak NG and the audio player for reading aloud. Off the desktop the
// recent list lives in a temporary folder and nothing is spoken.
#include "capabilities/translation/translation_module.h"
#include "core/plugin_preference.h"
#include "framework/capability_services.h"

#include <functional>
#include <memory>

namespace vl::translation {

std::shared_ptr<app::CapabilityModule> makeTranslationModule(const app::CapabilityServices& services);

// The user's pair as the two preferences hold it.
language::TranslationLanguagePair languagePairOf(
    const std::function<core::PluginPreference::Value(const core::PluginPreference&)>& preference);

} // namespace vl::translation
