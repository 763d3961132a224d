#pragma once

// The microphone as a recording needs it: its format, a tap that receives fixed-size buffers on
// the capture's own thread, and starting and stopping. One tap at a time. The Linux backend reads
// the default input through Qt Multimedia; the simulated one is driven by tests.
#include "platform/audio/audio_format.h"

#include <QList>
#include <QString>

#include <functional>
#include <mutex>
#include <stdexcept>

namespace vl::platform {

class AudioCaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioCapture {
public:
    using Tap = std::function<void(const AudioBuffer&)>;
    virtual ~AudioCapture() = default;

    // The input's format; a rate of 0 or no channels when there is no usable input.
    virtual AudioFormat inputFormat() = 0;
    // The tap runs on the capture thread once per buffer of `frames` frames.
    virtual void installTap(int frames, AudioFormat format, Tap tap) = 0;
    virtual void removeTap() = 0;
    // Throws AudioCaptureError when the input cannot start.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// A microphone of the tests: its format and whether it starts are set, and deliver() hands a
// buffer to the tap on the calling thread.
class SimulatedAudioCapture final : public AudioCapture {
public:
    AudioFormat format{48000, 1, AudioSampleType::float32};
    bool startFails = false;
    int tapFrames = 0;

    AudioFormat inputFormat() override { return format; }
    void installTap(int frames, AudioFormat, Tap tap) override;
    void removeTap() override;
    void start() override;
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    bool hasTap() const;
    // Runs the tap with the bytes as one buffer; false when no tap is installed.
    bool deliver(const QByteArray& bytes);

private:
    mutable std::mutex m_mutex;
    Tap m_tap;
    bool m_running = false;
};

} // namespace vl::platform
