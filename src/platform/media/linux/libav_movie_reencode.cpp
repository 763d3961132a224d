#include "platform/media/linux/libav_movie_reencode.h"

#include "platform/media/linux/libav_transcode.h"
#include "platform/media/media_system.h"

#include <cmath>

namespace vl::platform {

void libavReencodeMovie(const MovieReencodeRequest& request)
{
    if (request.framesPerSecond < 1 || !(request.duration > 0) || !(request.keyFrameSeconds > 0))
        throw MediaError(MediaError::Kind::failed, "the re-encode settings cannot be written");
    // One opening of the movie: its tracks are counted on the transcode's own reading.
    LibavTranscode transcode(request.source, request.destination, request.duration, request.label, request.isCancelled,
                             request.progress);
    const int audioTracks = transcode.audioTrackCount();
    TranscodeVideoSettings video;
    video.size = request.outputSize;
    video.framesPerSecond = request.framesPerSecond;
    video.bitRate = request.videoBitRate;
    video.preset = request.preset;
    video.fit = request.scales ? TranscodeFit::lanczos : TranscodeFit::cropTopLeft;
    video.fixedFrameRate = true;
    video.duration = request.duration;
    video.keyFrameInterval = std::max(1, int(std::lround(request.keyFrameSeconds * request.framesPerSecond)));
    video.profile = request.profile;
    // An average rate with the preset's look-ahead and B-frames: the file is for watching, not for
    // a live stream.
    video.streaming = false;
    // No B-frames: at veryfast they cost x264 half as much again (60 pictures of 1080p at
    // 8 Mbit/s: 9.76 G instructions with the preset's, 6.65 G without, the same bytes out), and
    // the recorder's own movies have none either.
    video.bFrames = false;
    video.threads = 0;
    // The decoder on threads of its own too: it reads ahead while the encoder works.
    video.decoderThreads = 0;
    transcode.addVideoPair(0, video);
    if (audioTracks > 0) {
        QList<int> tracks;
        for (int i = 0; i < audioTracks; ++i)
            tracks.append(i);
        transcode.addMixedAudioPair(tracks, TranscodeAudioSettings{2, 48000, request.audioBitRate});
    }
    transcode.setFastStart(request.fastStart);
    transcode.run();
}

} // namespace vl::platform
