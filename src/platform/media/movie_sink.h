#pragma once

// One movie being written in real time: a video track fed with BGRA frames and audio tracks fed
// with linear PCM, encoded and written as a fragmented QuickTime movie (a movie cut short by a
// crash keeps every fragment written so far). Times are seconds on the movie's own clock.
//
// Threads: one caller at a time (the movie writer's queue). Video frames are encoded on a worker
// of the sink's own behind a queue of `videoQueueDepth` frames: isVideoReady() is false while that
// queue is full. What waits there is best the sink's own conversion rather than the image: a
// capture's frame goes back to its pool only when every copy is gone. Audio is encoded on the
// caller's thread.
#include "platform/audio/audio_format.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

namespace vl::platform {

enum class MovieSinkStatus { unknown, writing, completed, failed, cancelled };

struct MovieAudioTrackSettings {
    // AAC at 48 kHz with this many channels (1 or 2) and this bit rate.
    int channels = 1;
    int bitRate = 128000;
    friend bool operator==(const MovieAudioTrackSettings&, const MovieAudioTrackSettings&) = default;
};

struct MovieSinkSettings {
    QString file;
    // Even, 2...8192.
    int width = 0;
    int height = 0;
    int framesPerSecond = 30;
    // H.264 average bit rate, also the VBV rate and buffer (one second).
    qint64 videoBitRate = 2000000;
    // Seconds of a movie fragment.
    double fragmentSeconds = 2;
    // Frames waiting for the encoder at most.
    int videoQueueDepth = 4;
    // Converted pictures among them at most (0: as many as the queue holds). A frame appended
    // while this many wait repeats the newest of them at its own time: a real-time writer keeps its
    // rate and the memory of a few pictures; one that waits for room wants every picture its own.
    int videoPicturesWaiting = 0;
    QList<MovieAudioTrackSettings> audioTracks;
    // Told on the sink's encoder thread once the encoder is warm (blank pictures converted and
    // encoded before the movie's first frame), before that thread takes any frame.
    std::function<void()> warmedUp;
};

class MovieSink {
public:
    virtual ~MovieSink() = default;

    virtual MovieSinkStatus status() const = 0;
    virtual bool isVideoReady() const = 0;
    // Starts the session at `sourceTime` seconds (the first frame's time).
    virtual void startSession(double sourceTime) = 0;
    // Queues a frame (any size: it is scaled to the movie's) shown from `time` for `duration`.
    // False when the sink refuses it (not writing, queue full).
    virtual bool appendVideo(const QImage& frame, double time, double duration) = 0;
    virtual bool isAudioReady(int track) const = 0;
    // Appends PCM to a track. Every buffer of one track has the track's first buffer's format;
    // buffers follow one another without gaps (`time` is where this one starts). False when the
    // track does not exist or refuses it.
    virtual bool appendAudio(int track, const AudioBuffer& buffer, double time) = 0;
    // Encodes what is queued and closes the movie. Blocks. True when the movie is complete.
    virtual bool finish() = 0;
    // Stops writing without closing the movie; the caller deletes the file.
    virtual void cancel() = 0;
    // Frames the encoder worker has written so far.
    virtual qint64 encodedFrames() const = 0;
};

} // namespace vl::platform
