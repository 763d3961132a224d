#pragma once
// The movie re-encode over the libav transcode.
#include "platform/media/movie_reencoding.h"

namespace vl::platform {

void libavReencodeMovie(const MovieReencodeRequest& request);

} // namespace vl::platform
