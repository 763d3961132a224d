#pragma once

// The host times (CLOCK_MONOTONIC seconds) of the buffers one PulseAudio record stream hands on.
// Times count on from an anchor by the frames read since, so that a late read does not shift its
// buffer; a reading of the clock that runs ahead further than the restamp margin (a hole, a
// stretch the server lost, the device's clock drifting from the host's) sets a new anchor there.
// Never back: buffers never overlap in time.
//
// A reading is the clock minus the stream's latency, but never later than what was read allows:
// every frame waiting to be read was captured before the read, so a buffer's first frame lies at
// least all the waiting frames' length before it. The latency the server reports can lag when the
// machine is loaded (the reading would then anchor late, and every later buffer would be stamped
// after it was read); the frames waiting cannot.
#include <cstdint>

namespace vl::platform {

class PulseHostStamper {
public:
    explicit PulseHostStamper(int sampleRate, double restampMargin = 0.04);

    // The host time of the first frame of a buffer of `frames` read at `now`, while the server
    // reported `latency` seconds and `waitingFrames` frames (this buffer's included) were waiting.
    double stamp(double now, double latency, std::uint64_t frames, std::uint64_t waitingFrames);
    // Frames the stream left out (a hole): the time goes on over them.
    void skip(std::uint64_t frames) { m_framesSinceAnchor += frames; }
    // A new stream: the next buffer sets the anchor.
    void reset() { m_anchored = false; }

private:
    int m_sampleRate;
    double m_restampMargin;
    bool m_anchored = false;
    double m_anchor = 0;
    std::uint64_t m_framesSinceAnchor = 0;
};

} // namespace vl::platform
