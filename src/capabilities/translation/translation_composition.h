#pragma once

// Builds the Translation capability and everything it stands on: Apertium (when installed), the
// recent translations file, eSpeak NG and the audio player for reading aloud. The application
// hands in what only it can reach: the preferences, the panel and the platform's audio player.
#include "capabilities/translation/translation_module.h"
#include "core/plugin_preference.h"
#include "speech/playback/dictation_audio_player.h"

#include <functional>
#include <memory>

namespace vl::support {
class Scheduler;
}

namespace vl::translation {

struct TranslationSetup {
    // False: the recent list lives in a temporary folder and nothing is spoken.
    bool reachesDesktop = true;
    std::function<bool()> isEnabled;
    std::function<core::PluginPreference::Value(const core::PluginPreference&)> preference;
    std::function<void(const core::PluginPreference::Value&, const core::PluginPreference&)> setPreference;
    std::function<std::optional<TranslationPanel>(const app::CapabilityContext&)> panelOf;
    support::Scheduler* scheduler = nullptr;
    speech::DictationAudioPlayer::PlayerFactory makePlayer;
};

std::shared_ptr<app::CapabilityModule> makeTranslationModule(TranslationSetup setup);

// The user's pair as the two preferences hold it.
language::TranslationLanguagePair languagePairOf(
    const std::function<core::PluginPreference::Value(const core::PluginPreference&)>& preference);

} // namespace vl::translation
