#pragma once

// The host times (CLOCK_MONOTONIC seconds) of the buffers one PulseAudio record stream hands on.
// Times count on from an anchor by the frames read since, so that a late read does not shift its
// buffer; readings of the clock that stay ahead further than the restamp margin for half a second
// (a stretch the server lost, the device's clock drifting from the host's) move the time on by the
// least of them. One reading ahead is not enough: after our thread was held up, the sound that
// waited in the socket is read while the server's figures lag behind it (65 ms ahead was seen
// for a stall that lost nothing), and going on by it would cut a hole into the track and leave
// every later buffer late against the picture. Back only when a buffer would otherwise lie after
// its read (by more than 10 ms): the time was set while every reading lagged (a settling on a
// starved machine), and keeping to the picture is worth the few milliseconds of sound the writer
// then trims where the buffers overlap.
//
// A reading is the clock minus the stream's latency, but never later than what was read allows:
// every frame waiting to be read was captured before the read, so a buffer's first frame lies at
// least all the waiting frames' length before it. The latency the server reports can lag when the
// machine is loaded (the reading would then anchor late, and every later buffer would be stamped
// after it was read); the frames waiting cannot.
//
// A new stream settles first: for its first seconds the server reports latencies that are far too
// long (half a second, shrinking to the true few milliseconds within about a second and a half,
// while the sound comes in at its pace all along). Anchored on those, every buffer was stamped
// early and the anchor then jumped forward in steps, each a hole in the track. So the buffers of
// the settling time get no time when they are read: the anchor is taken from the readings of its
// second half (their median, never later than any reading's frames allow), and those buffers are
// timed from it by their frames once it is known.
#include <cstdint>
#include <optional>
#include <vector>

namespace vl::platform {

class PulseHostStamper {
public:
    explicit PulseHostStamper(int sampleRate, double restampMargin = 0.04, double settlingSeconds = 2.0);

    // The host time of the first frame of a buffer of `frames` read at `now`, while the server
    // reported `latency` seconds and `waitingFrames` frames (this buffer's included) were waiting;
    // none while the stream settles (the buffer's first frame is `frame()` as it was before the
    // call, to be timed by timeOf once the stream has settled).
    std::optional<double> stamp(double now, double latency, std::uint64_t frames, std::uint64_t waitingFrames);
    // Frames the stream left out (a hole): the time goes on over them.
    void skip(std::uint64_t frames) { m_frames += frames; }
    // A new stream: it settles again, and its next buffer is its frame 0.
    void reset();
    // Ends the settling at once with the readings so far (the stream is about to stop).
    void settleNow();

    // The frames read (and skipped) since the stream began: the next buffer's first frame.
    std::uint64_t frame() const { return m_frames; }
    // The host time of a frame read since the anchor was last set (once settled).
    double timeOf(std::uint64_t frame) const;

private:
    double upperBound(double now, std::uint64_t frames, std::uint64_t waitingFrames) const;

    int m_sampleRate;
    double m_restampMargin;
    std::uint64_t m_confirmingFrames;
    std::uint64_t m_settlingFrames;
    bool m_settled = false;
    // The next reading sets the anchor (settled without a reading).
    bool m_pendingAnchor = false;
    double m_anchor = 0;
    std::uint64_t m_anchorFrame = 0;
    std::uint64_t m_frames = 0;
    // While settling: the anchor (frame 0's time) each reading of the second half gives, and the
    // latest the frames of every reading allow.
    std::vector<double> m_settlingAnchors;
    std::optional<double> m_latestAnchor;
    std::optional<double> m_lastAnchor;
    // Since which frame the readings run ahead, and by how much at least.
    std::optional<std::uint64_t> m_aheadSince;
    double m_leastAhead = 0;
};

} // namespace vl::platform
