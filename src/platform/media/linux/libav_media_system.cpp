#include "platform/media/linux/libav_media_system.h"

#include "platform/media/linux/libav_audio_track_reader.h"
#include "platform/media/linux/libav_frame_reader.h"
#include "platform/media/linux/libav_mixdown.h"
#include "platform/media/linux/libav_movie_sink.h"
#include "platform/media/linux/libav_pcm_converter.h"

namespace vl::platform {

std::unique_ptr<MovieSink> LibavMediaSystem::makeMovieSink(const MovieSinkSettings& settings)
{
    return makeLibavMovieSink(settings);
}

std::unique_ptr<PcmConverter> LibavMediaSystem::makePcmConverter(const AudioFormat& from, const AudioFormat& to)
{
    return makeLibavPcmConverter(from, to);
}

void LibavMediaSystem::mixDown(const QString& from, const QString& to, const std::function<bool()>& isCancelled)
{
    libavMixDown(from, to, isCancelled);
}

std::unique_ptr<FollowedMixdown> LibavMediaSystem::followMixdown(const QString& from, const QString& to,
                                                                 std::function<bool()> isCancelled)
{
    return libavFollowMixdown(from, to, std::move(isCancelled));
}

std::unique_ptr<FrameReader> LibavMediaSystem::openFrameReader(const QString& file)
{
    return openLibavFrameReader(file);
}

std::unique_ptr<AudioTrackReader> LibavMediaSystem::openAudioTrack(const QString& file, int track)
{
    return openLibavAudioTrack(file, track);
}

int LibavMediaSystem::audioTrackCount(const QString& file)
{
    return libavAudioTrackCount(file);
}

} // namespace vl::platform
