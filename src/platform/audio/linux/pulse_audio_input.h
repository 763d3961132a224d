#pragma once

// The sound server's microphones through libpulse (PulseAudio, or PipeWire's PulseAudio server).
// Qt Multimedia connects to the sound server once, when it is first asked, and never again: a
// server that starts later (a user's session that brings it up after the program, a server
// restarted) stays unseen by it. Each use here connects afresh, so a microphone that arrives later
// is found and recorded from.
#include "platform/audio/audio_capture.h"

#include <chrono>
#include <functional>
#include <memory>

namespace vl::platform {

// The sound server's inputs that are microphones (not the monitors of its outputs); 0 when no
// server answers within the deadline.
int pulseAudioMicrophoneCount(std::chrono::milliseconds deadline = std::chrono::milliseconds(1000));

// A recording from the server's default input in the asked format (the server converts), cut
// into buffers of `frames` frames handed to `deliver` on the recording's own thread; what is left
// at the stop goes out as a last, shorter buffer. Stopped when destroyed.
class PulseAudioRecording {
public:
    using Deliver = std::function<void(const AudioBuffer&)>;

    // Throws AudioCaptureError when no server answers or the input cannot start.
    static std::unique_ptr<PulseAudioRecording> start(AudioFormat format, int frames, Deliver deliver);
    ~PulseAudioRecording();

    PulseAudioRecording(const PulseAudioRecording&) = delete;
    PulseAudioRecording& operator=(const PulseAudioRecording&) = delete;

private:
    struct State;
    explicit PulseAudioRecording(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace vl::platform
