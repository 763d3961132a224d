#include "recording/engine/writing/recording_sample_router.h"

#include "recording/engine/writing/recording_audio_conformer.h"

#include <algorithm>
#include <cmath>

namespace vl::recording {

RecordingSampleRouter::RecordingSampleRouter(std::function<void(float)> onMicrophoneLevel,
                                             std::function<void(RecordingAudioSource)> onUnusableAudio)
    : m_onMicrophoneLevel(std::move(onMicrophoneLevel)), m_onUnusableAudio(std::move(onUnusableAudio))
{
}

void RecordingSampleRouter::routeVideo(const CapturedVideoFrame& frame, int display)
{
    std::shared_ptr<RecordingMovieWriting> writer;
    {
        std::lock_guard lock(m_lock);
        auto hold = m_holds.constFind(display);
        if (hold != m_holds.constEnd()) {
            if (hold->holding)
                return;
            if (!std::isfinite(frame.hostTime) || frame.hostTime < hold->releasedAt)
                return;
        }
        m_lastFrames.insert(display, frame);
        writer = m_files.value(display);
    }
    if (writer)
        writer->appendVideo(frame);
}

void RecordingSampleRouter::routeAudio(const CapturedAudio& buffer, RecordingAudioSource source)
{
    {
        std::lock_guard lock(m_lock);
        if (m_blockedSources.contains(source))
            return;
    }
    if (!RecordingAudioConformer::isConformable(buffer.buffer.format)) {
        bool report = false;
        {
            std::lock_guard lock(m_lock);
            m_blockedSources.insert(source);
            report = !m_unusableSources.contains(source);
            m_unusableSources.insert(source);
        }
        if (report && m_onUnusableAudio)
            m_onUnusableAudio(source);
        return;
    }
    const double h = buffer.hostTime;
    bool meter = false;
    QList<std::shared_ptr<RecordingMovieWriting>> writers;
    std::optional<CapturedAudio> cut;
    {
        std::lock_guard lock(m_lock);
        if (!(h < m_soundEnd))
            return;
        const qint64 frames = buffer.buffer.frameLength();
        const double before = std::ceil((m_soundEnd - h) * buffer.buffer.format.sampleRate);
        if (before < double(frames)) {
            cut = buffer;
            cut->buffer.bytes.truncate(qsizetype(qint64(before) * buffer.buffer.format.bytesPerFrame()));
        }
        if (source == RecordingAudioSource::microphone && m_isMetering && h - m_lastMeteredAt >= 1.0 / 15.0) {
            meter = true;
            m_lastMeteredAt = h;
        }
        writers = m_files.values();
    }
    const CapturedAudio& routed = cut ? *cut : buffer;
    for (const auto& writer : writers)
        writer->appendAudio(routed, source);
    if (meter && m_onMicrophoneLevel)
        m_onMicrophoneLevel(RecordingAudioConformer::level(routed.buffer));
}

QList<std::shared_ptr<RecordingMovieWriting>> RecordingSampleRouter::writers() const
{
    std::lock_guard lock(m_lock);
    return m_files.values(); // QMap: ascending display index
}

QMap<int, std::shared_ptr<RecordingMovieWriting>> RecordingSampleRouter::files() const
{
    std::lock_guard lock(m_lock);
    return m_files;
}

void RecordingSampleRouter::setFiles(QMap<int, std::shared_ptr<RecordingMovieWriting>> files)
{
    std::lock_guard lock(m_lock);
    m_files = std::move(files);
}

QMap<int, std::shared_ptr<RecordingMovieWriting>> RecordingSampleRouter::takeFiles()
{
    std::lock_guard lock(m_lock);
    return std::exchange(m_files, {});
}

std::shared_ptr<RecordingMovieWriting> RecordingSampleRouter::removeFile(int display)
{
    std::lock_guard lock(m_lock);
    return m_files.take(display);
}

void RecordingSampleRouter::setMetering(bool on)
{
    std::lock_guard lock(m_lock);
    m_isMetering = on;
}

bool RecordingSampleRouter::isMetering() const
{
    std::lock_guard lock(m_lock);
    return m_isMetering;
}

void RecordingSampleRouter::block(RecordingAudioSource source)
{
    std::lock_guard lock(m_lock);
    m_blockedSources.insert(source);
}

void RecordingSampleRouter::unblockReturned(RecordingAudioSource source)
{
    std::lock_guard lock(m_lock);
    if (!m_unusableSources.contains(source))
        m_blockedSources.remove(source);
}

bool RecordingSampleRouter::isBlocked(RecordingAudioSource source) const
{
    std::lock_guard lock(m_lock);
    return m_blockedSources.contains(source);
}

void RecordingSampleRouter::endSoundAt(double x)
{
    std::lock_guard lock(m_lock);
    m_soundEnd = std::min(m_soundEnd, x);
}

void RecordingSampleRouter::hold(int display)
{
    std::lock_guard lock(m_lock);
    m_holds.insert(display, Hold{true, 0});
}

bool RecordingSampleRouter::isHolding(int display) const
{
    std::lock_guard lock(m_lock);
    auto it = m_holds.constFind(display);
    return it != m_holds.constEnd() && it->holding;
}

void RecordingSampleRouter::releaseHold(int display, double r)
{
    std::lock_guard lock(m_lock);
    auto it = m_holds.find(display);
    if (it != m_holds.end() && it->holding)
        *it = Hold{false, r};
}

void RecordingSampleRouter::repeatLastFrames(double x)
{
    QMap<int, std::shared_ptr<RecordingMovieWriting>> files;
    QMap<int, CapturedVideoFrame> frames;
    {
        std::lock_guard lock(m_lock);
        files = m_files;
        frames = m_lastFrames;
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        auto frame = frames.constFind(it.key());
        if (frame == frames.constEnd() || !it.value())
            continue;
        CapturedVideoFrame copy = *frame;
        copy.hostTime = x;
        it.value()->appendVideo(copy);
    }
}

std::optional<CapturedVideoFrame> RecordingSampleRouter::lastFrame(int display) const
{
    std::lock_guard lock(m_lock);
    auto it = m_lastFrames.constFind(display);
    return it == m_lastFrames.constEnd() ? std::nullopt : std::optional<CapturedVideoFrame>(*it);
}

} // namespace vl::recording
