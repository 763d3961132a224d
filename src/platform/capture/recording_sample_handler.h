#pragma once

// The callbacks one capture stream delivers to. The backend calls them on its own capture threads
// (one thread per stream for video, one for the audio stream), never on the main thread, and never
// two calls of one stream at once; calls of different streams may overlap. Each callback must be
// safe to call from any thread and must return quickly (it hands the sample on and returns).
// Any callback may be empty; the backend then drops what it would have delivered.
#include "platform/capture/captured_sample.h"
#include "platform/capture/recording_audio.h"
#include "platform/capture/recording_failure.h"

#include <functional>

namespace vl::platform {

struct RecordingSampleHandler {
    // A complete video frame of a display stream, in capture order (host times ascending).
    std::function<void(const CapturedVideoFrame&)> video;
    // An audio buffer of the audio stream and the source it came from.
    std::function<void(const CapturedAudio&, RecordingAudioSource)> audio;
    // The stream stopped by itself (the display vanished, the sound server went away, the desktop
    // revoked capture). Called at most once, and never after the program's own stop() began.
    std::function<void(RecordingFailure)> stopped;
    // Audio streams: one of their sources stopped by itself (its device went away) and delivers
    // nothing, while the stream goes on with the others. Never after the program's own stop()
    // began. A backend that ends the stream with its last source reports `stopped` instead; one
    // that looks for lost sources again reports each loss here and its return below.
    std::function<void(RecordingAudioSource)> audioSourceFailed;
    // Audio streams: a source reported failed records again (its device or the sound server came
    // back); what it delivers follows, at its own times.
    std::function<void(RecordingAudioSource)> audioSourceReturned;
};

} // namespace vl::platform
