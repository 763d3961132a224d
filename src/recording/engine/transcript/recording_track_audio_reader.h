#pragma once

// One audio track of a recorded movie as 16 kHz mono float samples, sample i at i / 16000 s of
// the movie. Read in blocks so that memory stays bounded whatever the take's length; the length a
// file's header states only caps the timeline, it is never reserved.
#include "platform/media/media_system.h"
#include "support/cancellation_token.h"

#include <QString>

#include <functional>
#include <vector>

namespace vl::recording {

// What the transcriber reads tracks through.
class RecordingAudioTrackReading {
public:
    virtual ~RecordingAudioTrackReading() = default;
    virtual std::vector<float> samples(const QString& file, int track, const support::CancellationToken& cancel = {}) const = 0;
    virtual int audioTrackCount(const QString& file) const = 0;
};

class RecordingTrackAudioReader final : public RecordingAudioTrackReading {
public:
    explicit RecordingTrackAudioReader(platform::MediaSystem& media) : m_media(media) {}

    // Hands the track's timeline to `consume` block by block. Throws
    // speech::RecordingTranscriptFailure(audioUnreadable) for a missing or unreadable track, and
    // RecordingTrackReadCancelled when `cancel` is raised (checked before every block).
    void readBlocks(const QString& file, int track, const std::function<void(std::vector<float>&&)>& consume,
                    const support::CancellationToken& cancel = {}) const;
    // The whole track (for short movies and tests).
    std::vector<float> samples(const QString& file, int track, const support::CancellationToken& cancel = {}) const override;
    // Audio tracks of the movie; passes the opening error on.
    int audioTrackCount(const QString& file) const override;

private:
    platform::MediaSystem& m_media;
};

class RecordingTrackReadCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "track read cancelled"; }
};

} // namespace vl::recording
