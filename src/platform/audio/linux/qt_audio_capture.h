#pragma once

// The microphone through Qt Multimedia: the default input in its own format, read on a capture
// thread of its own in buffers of the tap's frame count. Only the tap runs there. When Qt lists no
// input (it found no sound server when first asked, and never asks again) while the sound server
// now has a microphone, that one is recorded through libpulse instead.
#include "platform/audio/audio_capture.h"

#include <QAudioDevice>

#include <memory>

class QThread;

namespace vl::platform {

class QtAudioCapture final : public AudioCapture {
public:
    QtAudioCapture();
    ~QtAudioCapture() override;

    AudioFormat inputFormat() override;
    void installTap(int frames, AudioFormat format, Tap tap) override;
    void removeTap() override;
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }

    // The microphones: those Qt Multimedia lists, else those of a sound server Qt missed (what the
    // microphone permission counts).
    static int inputCount();
    // The format recorded from the sound server when Qt lists no input: what speech recognition
    // reads (the server converts).
    static constexpr AudioFormat serverFormat{16000, 1, AudioSampleType::int16};

private:
    struct Reader;
    std::mutex m_mutex;
    Tap m_tap;
    int m_frames = 1024;
    AudioFormat m_format;
    QThread* m_thread = nullptr;
    Reader* m_reader = nullptr;
    std::unique_ptr<class PulseAudioRecording> m_serverRecording;
    bool m_running = false;
};

} // namespace vl::platform
