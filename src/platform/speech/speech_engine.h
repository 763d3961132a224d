#pragma once

// The speech engine module: the on-device recogniser (pocketsphinx on Linux), opened the first
// time a recognition or a question about the models needs it (see EngineModules).
#include "platform/speech/sample_speech_recognizing.h"
#include "platform/speech/speech_recognizer.h"

#include <memory>

namespace vl::platform {

class AudioFileReading;

struct SpeechEngine {
    static constexpr const char* moduleName = "speech";
    // The recogniser over the installed models, reading recordings with `reader` (null: the
    // process's reader).
    std::unique_ptr<SpeechRecognizer> (*makeRecognizer)(const AudioFileReading* reader);
    // A recogniser of samples in memory of its own (a screen recording's transcript).
    std::unique_ptr<SampleSpeechRecognizing> (*makeSampleRecognizer)();
};

// The module's recogniser, made on first use. Without the module it has no locales, and a
// recognition ends at once with an error.
std::unique_ptr<SpeechRecognizer> makeOnDeviceSpeechRecognizer(const AudioFileReading* reader = nullptr);

// A new recogniser of samples from the module; null without the module.
std::unique_ptr<SampleSpeechRecognizing> makeOnDeviceSampleRecognizer();

} // namespace vl::platform
