#pragma once

// A recogniser of samples already in memory (16 kHz mono int16), reporting as SpeechRecognizer
// does: each utterance a timed result, then a final one. Blocking: callers run it on a worker.
#include "platform/speech/speech_recognizer.h"

#include <functional>
#include <vector>

namespace vl::platform {

class SampleSpeechRecognizing {
public:
    virtual ~SampleSpeechRecognizing() = default;
    virtual void recogniseSamples(const QString& locale, const std::vector<qint16>& samples,
                                  const SpeechRecognizer::Handler& handler, const std::function<bool()>& cancelled) = 0;
};

} // namespace vl::platform
