#pragma once

// PCM conversion over libswresample.
#include "platform/media/pcm_converter.h"

#include <memory>

namespace vl::platform {

// None when libswresample refuses the formats.
std::unique_ptr<PcmConverter> makeLibavPcmConverter(const AudioFormat& from, const AudioFormat& to);

} // namespace vl::platform
