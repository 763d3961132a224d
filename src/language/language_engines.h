#pragma once

// The language engine modules (see platform::EngineModules): speech synthesis ("voice", eSpeak NG
// on Linux) and language identification ("identification", CLD2), each opened the first time it
// is used.
#include "language/speech_rendering.h"
#include "language/translation_languages.h"

#include <memory>
#include <optional>

namespace vl::language {

struct VoiceEngine {
    static constexpr const char* moduleName = "voice";
    std::unique_ptr<SpeechRendering> (*makeRenderer)();
};

struct IdentificationEngine {
    static constexpr const char* moduleName = "identification";
    // The most likely language of a text, when one is reliable.
    std::optional<LanguageHypothesis> (*identify)(const QString& text);
};

// The voice module's renderer, made at its first use. Without the module it has no voices and
// every render fails (on the main thread, after the call).
std::unique_ptr<SpeechRendering> makeSystemSpeechRenderer();

} // namespace vl::language
