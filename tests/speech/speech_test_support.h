#pragma once

// Shared by the speech tests: WAVE files of a given length, and a scripted whisper.cpp.
#include "platform/audio/audio_format.h"

#include <QString>

namespace vl::speech::test {

// Linear PCM of `seconds` of a 440 Hz tone at `amplitude`; with zeroedSizes the header's sizes
// are 0, as a recording cut short leaves them.
void writeToneWav(const QString& path, double seconds, platform::AudioFormat format = {16000, 1, platform::AudioSampleType::int16},
                  double amplitude = 0.5, bool zeroedSizes = false);

} // namespace vl::speech::test
