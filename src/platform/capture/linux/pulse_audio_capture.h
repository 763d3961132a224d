#pragma once

// The microphone and the computer's sound from PulseAudio (or PipeWire's PulseAudio server), on
// libpulse's threaded main loop, with the asynchronous API only: nothing ever blocks on a read, so
// a stop never waits on a source that delivers nothing.
// - Microphone: the default source at start, mono 48 kHz float, pinned to that device
//   (PA_STREAM_DONT_MOVE): when the device goes away the stream fails and the microphone is
//   reported failed; it is never carried over to another device, but when that device comes back
//   it is recorded again and reported returned.
// - System audio: the monitor of the default sink, stereo 48 kHz float; when the default sink
//   changes, the stream is made again on the new sink's monitor (the gap is the writer's to fill);
//   without a sink it is reported failed, and returned once there is one again.
// - A sound server that goes away (restarted) is connected to again every half second until the
//   stop; its sources are then recorded again as above.
// Each buffer carries the host time (CLOCK_MONOTONIC seconds) of its first frame: the time it was
// read minus the stream's latency (PulseHostStamper). A stream's buffers of its first two seconds,
// while the server's latencies settle, are handed on together once they have.
//
// Callbacks run on the main loop's thread, one at a time, under the main loop's lock: they must not
// wait for a thread that calls stop().
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace vl::platform {

class PulseAudioCapture {
public:
    enum class Source { microphone, systemAudio };

    struct Buffer {
        // Interleaved 32-bit float samples, frames × channels of them.
        const float* samples = nullptr;
        std::size_t frames = 0;
        int channels = 0;
        int sampleRate = 0;
        // CLOCK_MONOTONIC seconds of the first frame.
        double hostTime = 0;
    };

    struct Callbacks {
        std::function<void(Source, const Buffer&)> audio;
        // The source stopped by itself (its device or the server went away): nothing comes until
        // it is reported returned.
        std::function<void(Source)> failed;
        // A failed source records again (its device, a sink or the server came back).
        std::function<void(Source)> returned;
    };

    static constexpr int sampleRate = 48000;

    // Connects to the sound server; none when none answers within `deadline`.
    static std::unique_ptr<PulseAudioCapture> connect(const QString& clientName,
                                                      std::chrono::milliseconds deadline = std::chrono::seconds(5));
    ~PulseAudioCapture();
    PulseAudioCapture(const PulseAudioCapture&) = delete;
    PulseAudioCapture& operator=(const PulseAudioCapture&) = delete;

    // Opens the asked sources and waits (up to the connect deadline) until each records, then (up
    // to three seconds more) until each delivers sound. False, with nothing left open, when a
    // source cannot be opened (no default source or sink) or the server went away. Call once.
    bool start(bool microphone, bool systemAudio, Callbacks callbacks);
    // Closes the streams at once; no callback runs once it returns. Safe to call more than once.
    void stop();
    // The stop's last reads (any thread): sound up to `hostTime` is still handed on, read until
    // `deadline` (both CLOCK_MONOTONIC seconds); nothing after either. A loaded machine can hold
    // the reads seconds behind the clock.
    void readUntil(double hostTime, double deadline);
    // Whether every source that records has delivered its sound up to `hostTime` (any thread).
    bool hasDeliveredUntil(double hostTime) const;

    // The name of the source the microphone records and of the sink whose sound is recorded; empty
    // when not recording it.
    QString microphoneDevice() const;
    QString systemAudioSink() const;
    // How often the system audio stream was made again for a new default sink.
    int systemAudioReconnections() const;

private:
    struct State;
    explicit PulseAudioCapture(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace vl::platform
