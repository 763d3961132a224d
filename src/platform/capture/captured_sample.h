#pragma once

// What a capture stream delivers.
#include "platform/audio/audio_format.h"

#include <QImage>

namespace vl::platform {

// One complete screen frame. `image` is exactly the stream configuration's pixel size, in
// QImage::Format_RGB32 or Format_ARGB32 (bytes B, G, R, A in memory on this little-endian
// platform; alpha is ignored). QImage is implicitly shared: a frame is cheap to copy and may be
// kept on any thread; nobody writes into a delivered image (a backend that reuses buffers hands
// out images whose cleanup returns the buffer, never an image it will change later).
struct CapturedVideoFrame {
    QImage image;
    // Host seconds (CLOCK_MONOTONIC) at which the frame was on the screen.
    double hostTime = 0;
};

// A buffer of interleaved linear PCM, int16 or float32, one or two channels, at the source's own
// rate; `buffer.format` says which. Consecutive buffers of one source are contiguous unless the
// source dropped audio (then the next buffer's host time jumps ahead).
struct CapturedAudio {
    AudioBuffer buffer;
    // Host seconds (CLOCK_MONOTONIC) of the buffer's first frame.
    double hostTime = 0;

    double duration() const
    {
        return buffer.format.sampleRate > 0 ? double(buffer.frameLength()) / buffer.format.sampleRate : 0;
    }
};

} // namespace vl::platform
