#pragma once

// The microphone through Qt Multimedia: the default input in its own format, read on a capture
// thread of its own in buffers of the tap's frame count. Only the tap runs there.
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

    // The input devices Qt Multimedia lists (what the microphone permission counts).
    static int inputCount();

private:
    struct Reader;
    std::mutex m_mutex;
    Tap m_tap;
    int m_frames = 1024;
    AudioFormat m_format;
    QThread* m_thread = nullptr;
    Reader* m_reader = nullptr;
    bool m_running = false;
};

} // namespace vl::platform
