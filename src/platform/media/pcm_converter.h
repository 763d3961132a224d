#pragma once

// Converts interleaved linear PCM from one format to another (rate, channels, sample type),
// keeping the resampler's history from one buffer to the next. More channels fold into fewer.
#include "platform/audio/audio_format.h"

#include <optional>

namespace vl::platform {

class PcmConverter {
public:
    virtual ~PcmConverter() = default;
    virtual AudioFormat input() const = 0;
    virtual AudioFormat output() const = 0;
    // The converted frames of `buffer` (in `input()`); none when the conversion fails or gives no
    // frame yet.
    virtual std::optional<AudioBuffer> convert(const AudioBuffer& buffer) = 0;
};

} // namespace vl::platform
