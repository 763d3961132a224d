#pragma once

// A movie sink over libav: libx264 (no B-frames, a key frame a second, zero latency, motion to
// whole pixels, VBV at the average rate, BT.709), FFmpeg's AAC, a fragmented QuickTime movie. Frames are converted to the
// encoder's 4:2:0 pictures as they are appended (the queue holds those, not the callers' images)
// and encoded on a worker of the sink's own; packets are muxed under one lock. Behind an encoder
// that is late, a frame appended while `videoPicturesWaiting` converted pictures wait repeats the
// newest of them (its time is its own): the pictures' memory stays that of a few, whatever the
// queue's depth.
#include "platform/media/movie_sink.h"

#include <memory>

namespace vl::platform {

// Throws MediaError when the movie cannot be started.
std::unique_ptr<MovieSink> makeLibavMovieSink(const MovieSinkSettings& settings);

// The x264 preset: superfast up to 1080p30's pixel rate, ultrafast above.
const char* x264Preset(int width, int height, int framesPerSecond);

} // namespace vl::platform
