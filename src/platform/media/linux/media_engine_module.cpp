// The media module's entry (see EngineModules).
#include "platform/media/linux/libav_audio_track_reader.h"
#include "platform/media/linux/libav_edit_transcoder.h"
#include "platform/media/linux/libav_frame_reader.h"
#include "platform/media/linux/libav_mixdown.h"
#include "platform/media/linux/libav_movie_player.h"
#include "platform/media/linux/libav_movie_reencode.h"
#include "platform/media/linux/libav_movie_sink.h"
#include "platform/media/linux/libav_pcm_converter.h"
#include "platform/media/media_engine.h"

extern "C" __attribute__((visibility("default"))) const void* vl_engine_media()
{
    using namespace vl::platform;
    static const MediaEngine engine{
        &makeLibavMovieSink,
        &makeLibavPcmConverter,
        &libavMixDown,
        &openLibavFrameReader,
        &openLibavAudioTrack,
        &libavAudioTrackCount,
        []() -> std::unique_ptr<EditTranscoding> { return std::make_unique<LibavEditTranscoder>(); },
        &makeLibavMoviePlayer,
        &libavReencodeMovie,
        &libavFollowMixdown,
    };
    return &engine;
}
