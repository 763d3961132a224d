#pragma once

// One audio track of a recorded movie as 16 kHz mono float samples, sample i at i / 16000 s of
// the movie. Read in blocks so that memory stays bounded whatever the take's length; the length a
// file's header states only caps the timeline, it is never reserved.
#include "platform/media/media_system.h"
#include "support/cancellation_token.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vl::recording {

// One track's timeline handed over block by block; the blocks follow each other without gaps.
class RecordingTrackBlocks {
public:
    virtual ~RecordingTrackBlocks() = default;
    // The next samples; empty at the end. Throws as RecordingAudioTrackReading::samples does.
    virtual std::vector<float> next(const support::CancellationToken& cancel) = 0;
};

// What the transcriber reads tracks through.
class RecordingAudioTrackReading {
public:
    virtual ~RecordingAudioTrackReading() = default;
    virtual std::vector<float> samples(const QString& file, int track, const support::CancellationToken& cancel = {}) const = 0;
    virtual int audioTrackCount(const QString& file) const = 0;
    // The track in blocks, so that a long take is never held whole. The plain form hands over
    // samples() as one block; it opens nothing until the first next().
    virtual std::unique_ptr<RecordingTrackBlocks> blocks(const QString& file, int track) const;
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
    // Opens the track at once (throws audioUnreadable); blocks of the media reader's size.
    std::unique_ptr<RecordingTrackBlocks> blocks(const QString& file, int track) const override;

private:
    platform::MediaSystem& m_media;
};

class RecordingTrackReadCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "track read cancelled"; }
};

} // namespace vl::recording
