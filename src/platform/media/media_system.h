#pragma once

// The heavy media engine (encoding, decoding, resampling) behind one seam, so that it can live in a
// module loaded on first use. The libav implementation is in the Linux folder.
#include "platform/audio/audio_format.h"
#include "platform/media/frame_reader.h"
#include "platform/media/movie_sink.h"
#include "platform/media/pcm_converter.h"

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vl::platform {

// A media operation failed; `what()` says where. `cancelled` when a cancellation test stopped it.
class MediaError : public std::runtime_error {
public:
    enum class Kind { failed, cancelled, missingVideoTrack, unusable };
    MediaError(Kind kind, const std::string& message) : std::runtime_error(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// One audio track of a movie as 16 kHz mono float samples on the movie's clock, in blocks.
class AudioTrackReader {
public:
    virtual ~AudioTrackReader() = default;
    // The movie's duration in seconds (0 when unknown).
    virtual double duration() const = 0;
    // The next samples of the timeline (index 0 is movie time 0); an empty block at the end.
    // Throws MediaError.
    virtual std::vector<float> nextBlock() = 0;
};

// The mixdown of a movie that is still being written (MediaSystem::followMixdown): its sound is
// mixed and its video copied as the movie grows, on a thread of its own, so that once the movie
// is whole only its last part is left. Going away before `finish` stops it and removes what it
// wrote.
class FollowedMixdown {
public:
    virtual ~FollowedMixdown() = default;
    // The movie is whole (its writer finished): mixes its end, and moves the finished mixdown to
    // its place. Blocks. Throws MediaError, leaving no file at the place: a movie that went away
    // or was replaced while it was followed, an unreadable end, or the cancellation.
    virtual void finish() = 0;
};

class MediaSystem {
public:
    virtual ~MediaSystem() = default;

    // A movie sink writing `settings.file` (replaced). Throws MediaError when it cannot start.
    virtual std::unique_ptr<MovieSink> makeMovieSink(const MovieSinkSettings& settings) = 0;
    // None when the formats cannot be converted.
    virtual std::unique_ptr<PcmConverter> makePcmConverter(const AudioFormat& from, const AudioFormat& to) = 0;
    // Copies `from`'s video without re-encoding and mixes all its audio tracks at equal volume into
    // one stereo AAC track (48 kHz, 192 kbit/s) of an MPEG-4 file at `to`, its index first. Blocks;
    // `isCancelled` is asked between packets. Throws MediaError; leaves no file at `to` on failure.
    virtual void mixDown(const QString& from, const QString& to, const std::function<bool()>& isCancelled) = 0;
    // Starts the mixdown of `from` while a movie writer still writes it (the file exists and holds
    // its header), to be moved to `to` once finished; the result is `mixDown`'s. `isCancelled` is
    // asked from the mixdown's thread, also while it waits for the movie to grow. Never throws;
    // none when this system cannot follow a movie.
    virtual std::unique_ptr<FollowedMixdown> followMixdown(const QString& /*from*/, const QString& /*to*/,
                                                           std::function<bool()> /*isCancelled*/)
    {
        return nullptr;
    }
    // Throws MediaError when the file has no decodable video.
    virtual std::unique_ptr<FrameReader> openFrameReader(const QString& file) = 0;
    // The `track`th audio track (0-based among the audio tracks). Throws MediaError (kind
    // unusable for a track that is not there).
    virtual std::unique_ptr<AudioTrackReader> openAudioTrack(const QString& file, int track) = 0;
    // Throws MediaError when the file cannot be opened.
    virtual int audioTrackCount(const QString& file) = 0;
};

} // namespace vl::platform
