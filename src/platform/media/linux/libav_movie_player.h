#pragma once

// The movie player over libav: a decode thread reads the picture through the frame reader (frame
// exact, the latest frame at or before each slot), runs the item's frame filter, scales to the
// view and keeps up to four pictures ahead; the sound of every audio track is summed, resampled to
// 48 kHz stereo and played through Qt Multimedia, whose position leads the clock once it moves.
#include "platform/media/movie_player.h"

#include <memory>

namespace vl::platform {

std::unique_ptr<MoviePlayer> makeLibavMoviePlayer(QObject* parent = nullptr);

} // namespace vl::platform
