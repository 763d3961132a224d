#pragma once

// The media engine over libav (libavformat, libavcodec with libx264 and AAC, libswscale,
// libswresample).
#include "platform/media/media_system.h"

namespace vl::platform {

class LibavMediaSystem final : public MediaSystem {
public:
    std::unique_ptr<MovieSink> makeMovieSink(const MovieSinkSettings& settings) override;
    std::unique_ptr<PcmConverter> makePcmConverter(const AudioFormat& from, const AudioFormat& to) override;
    void mixDown(const QString& from, const QString& to, const std::function<bool()>& isCancelled) override;
    std::unique_ptr<FollowedMixdown> followMixdown(const QString& from, const QString& to,
                                                   std::function<bool()> isCancelled) override;
    std::unique_ptr<FrameReader> openFrameReader(const QString& file) override;
    std::unique_ptr<AudioTrackReader> openAudioTrack(const QString& file, int track) override;
    int audioTrackCount(const QString& file) override;
};

} // namespace vl::platform
