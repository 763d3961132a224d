#pragma once

// The meeting point of the capture threads and the movie writers of one take: each frame to its
// display's writer, each audio buffer to every writer, the last frame of every display kept, frames
// of a display whose filter changes held back, the microphone metered, an unusable source blocked.
// Thread-safe: the tables are guarded by one lock, never held while a writer works.
#include "platform/capture/captured_sample.h"
#include "platform/capture/recording_audio.h"
#include "recording/engine/writing/recording_movie_writer.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace vl::recording {

class RecordingSampleRouter {
public:
    struct Hold {
        bool holding = true;
        // When released: frames captured before this host time are dropped.
        double releasedAt = 0;
    };

    RecordingSampleRouter(std::function<void(float)> onMicrophoneLevel,
                          std::function<void(RecordingAudioSource)> onUnusableAudio);

    // Capture threads.
    void routeVideo(const CapturedVideoFrame& frame, int display);
    void routeAudio(const CapturedAudio& buffer, RecordingAudioSource source);

    // The recorder (main thread).
    QList<std::shared_ptr<RecordingMovieWriting>> writers() const;
    // The writers by display index.
    QMap<int, std::shared_ptr<RecordingMovieWriting>> files() const;
    void setFiles(QMap<int, std::shared_ptr<RecordingMovieWriting>> files);
    QMap<int, std::shared_ptr<RecordingMovieWriting>> takeFiles();
    std::shared_ptr<RecordingMovieWriting> removeFile(int display);
    void setMetering(bool on);
    bool isMetering() const;
    void block(RecordingAudioSource source);
    // A blocked source that records again is routed again, unless its sound was unusable.
    void unblockReturned(RecordingAudioSource source);
    bool isBlocked(RecordingAudioSource source) const;
    // The take stops at host time x: sound from then on is not the take's. The audio stream still
    // hands on sound a loaded machine held back until it has stopped, which may run on past x;
    // each buffer is cut at x, so every track ends with the pictures.
    void endSoundAt(double x);
    void hold(int display);
    bool isHolding(int display) const;
    // A holding display is released at host time r; any other state is left as it is.
    void releaseHold(int display, double r);
    // Hands each display's last frame, restamped to host time x, to its writer.
    void repeatLastFrames(double x);
    std::optional<CapturedVideoFrame> lastFrame(int display) const;

private:
    mutable std::mutex m_lock;
    QMap<int, std::shared_ptr<RecordingMovieWriting>> m_files;
    QMap<int, CapturedVideoFrame> m_lastFrames;
    QMap<int, Hold> m_holds;
    double m_soundEnd = std::numeric_limits<double>::infinity();
    bool m_isMetering = false;
    double m_lastMeteredAt = -std::numeric_limits<double>::infinity();
    QSet<RecordingAudioSource> m_unusableSources;
    QSet<RecordingAudioSource> m_blockedSources;
    std::function<void(float)> m_onMicrophoneLevel;
    std::function<void(RecordingAudioSource)> m_onUnusableAudio;
};

} // namespace vl::recording
