#pragma once

// Audio tracks of movies read through libav, resampled to 16 kHz mono float.
#include "platform/media/media_system.h"

namespace vl::platform {

std::unique_ptr<AudioTrackReader> openLibavAudioTrack(const QString& file, int track);
int libavAudioTrackCount(const QString& file);

} // namespace vl::platform
