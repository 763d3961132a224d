#pragma once

// The speech engine module: the on-device recogniser (pocketsphinx on Linux), opened the first
// time a recognition or a question about the models needs it (see EngineModules).
#include "platform/speech/speech_recognizer.h"

#include <memory>

namespace vl::platform {

class AudioFileReading;

struct SpeechEngine {
    static constexpr const char* moduleName = "speech";
    // The recogniser over the installed models, reading recordings with `reader` (null: the
    // process's reader).
    std::unique_ptr<SpeechRecognizer> (*makeRecognizer)(const AudioFileReading* reader);
};

// The module's recogniser, made on first use. Without the module it has no locales, and a
// recognition ends at once with an error.
std::unique_ptr<SpeechRecognizer> makeOnDeviceSpeechRecognizer(const AudioFileReading* reader = nullptr);

} // namespace vl::platform
