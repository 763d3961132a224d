#pragma once

// Whether the computer's sound is being recorded right now. No sound server leaves one client out
// of a monitor source, so while a take records the computer's sound, this program's own event
// sounds stay silent instead of ending up on the track.
//
// Any thread.
namespace vl::platform {

class SystemAudioRecording {
public:
    static bool isActive();

    // Marks the computer's sound as recorded for its lifetime.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };
};

} // namespace vl::platform
