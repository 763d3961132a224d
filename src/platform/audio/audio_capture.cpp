#include "platform/audio/audio_capture.h"

namespace vl::platform {

void SimulatedAudioCapture::installTap(int frames, AudioFormat, Tap tap)
{
    std::lock_guard lock(m_mutex);
    tapFrames = frames;
    m_tap = std::move(tap);
}

void SimulatedAudioCapture::removeTap()
{
    std::lock_guard lock(m_mutex);
    m_tap = nullptr;
}

void SimulatedAudioCapture::start()
{
    if (startFails)
        throw AudioCaptureError("the simulated microphone refuses to start");
    m_running = true;
}

bool SimulatedAudioCapture::hasTap() const
{
    std::lock_guard lock(m_mutex);
    return bool(m_tap);
}

bool SimulatedAudioCapture::deliver(const QByteArray& bytes)
{
    Tap tap;
    {
        std::lock_guard lock(m_mutex);
        tap = m_tap;
    }
    if (!tap)
        return false;
    tap(AudioBuffer{format, bytes});
    return true;
}

} // namespace vl::platform
