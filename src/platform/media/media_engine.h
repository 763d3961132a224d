#pragma once

// The media engine module: libav's encoders, decoders and resamplers (the recording writer, the
// mixdown, frame and audio-track readers, PCM conversion, the edit transcoder), opened the first
// time something encodes or decodes a movie (see EngineModules), so that a start maps no libav.
//
// The fronts below are cheap to make and open nothing: each call of theirs opens the module when
// it is not open yet. Without the module every call fails as its interface says a failure looks
// (MediaError, none, a null picture), and the module's absence is logged once.
#include "platform/media/edit_transcoding.h"
#include "platform/media/media_system.h"
#include "platform/media/movie_player.h"
#include "platform/media/movie_reencoding.h"

#include <memory>

namespace vl::platform {

struct MediaEngine {
    static constexpr const char* moduleName = "media";
    // Throws MediaError when the movie cannot be started.
    std::unique_ptr<MovieSink> (*makeMovieSink)(const MovieSinkSettings& settings);
    // None when the formats cannot be converted.
    std::unique_ptr<PcmConverter> (*makePcmConverter)(const AudioFormat& from, const AudioFormat& to);
    // MediaSystem::mixDown.
    void (*mixDown)(const QString& from, const QString& to, const std::function<bool()>& isCancelled);
    // Throws MediaError when the file has no decodable video.
    std::unique_ptr<FrameReader> (*openFrameReader)(const QString& file);
    // Throws MediaError (unusable for a track that is not there).
    std::unique_ptr<AudioTrackReader> (*openAudioTrack)(const QString& file, int track);
    // Throws MediaError when the file cannot be opened.
    int (*audioTrackCount)(const QString& file);
    // The edit transcoder: describes, transcodes, gives first frames.
    std::unique_ptr<EditTranscoding> (*makeEditTranscoder)();
    // The review's player (decode thread, scaling, sound); never fails to make one.
    std::unique_ptr<MoviePlayer> (*makeMoviePlayer)(QObject* parent);
    // reencodeMovie (movie_reencoding.h).
    void (*reencodeMovie)(const MovieReencodeRequest& request);
    // MediaSystem::followMixdown.
    std::unique_ptr<FollowedMixdown> (*followMixdown)(const QString& from, const QString& to,
                                                      std::function<bool()> isCancelled);
};

// Whether the media module is at hand: true once it is open, else whether its file is there (this
// does not open it).
bool mediaEngineIsPresent();

// The media system over the module, opened on the first call that needs it.
std::shared_ptr<MediaSystem> systemMediaSystem();

// The edit transcoder over the module, opened on the first call that needs it.
std::shared_ptr<EditTranscoding> systemEditTranscoder();

// Makes the module's movie player, opening the module; a player that cannot play anything (every
// load fails) when the module is not there.
MoviePlayerFactory systemMoviePlayerFactory();

} // namespace vl::platform
