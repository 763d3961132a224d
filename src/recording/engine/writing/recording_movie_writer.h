#pragma once

// One display's movie: a movie sink, the writer core that places samples on it, and a serial queue
// on which all of that runs. Samples arrive synchronously from the router (the capture thread
// waits while the writer works); pause, resume, switches and catch-ups are posted; finishing and
// cancelling are awaited.
#include "platform/capture/captured_sample.h"
#include "platform/capture/recording_audio.h"
#include "platform/capture/recording_failure.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vl::platform {
class FollowedMixdown;
class MediaSystem;
}

namespace vl::recording {

using platform::CapturedAudio;
using platform::CapturedVideoFrame;
using platform::RecordingAudioSource;

struct RecordingWriterResult {
    QString fileURL;
    // Seconds of video written (the recording time of the last frame).
    double duration = 0;
    bool failed = false;
    // The host time that is time 0 of the movie; absent when no frame was written.
    std::optional<double> startHost;
    // Frames dropped because the encoder stayed busy.
    qint64 droppedFrames = 0;
    friend bool operator==(const RecordingWriterResult&, const RecordingWriterResult&) = default;
};

class RecordingMovieWriting {
public:
    virtual ~RecordingMovieWriting() = default;
    virtual QString fileURL() const = 0;
    virtual int pixelWidth() const = 0;
    virtual int pixelHeight() const = 0;
    virtual QList<RecordingAudioSource> audioSources() const = 0;
    // Synchronous: run on the writer's queue while the caller waits.
    virtual void appendVideo(const CapturedVideoFrame& frame) = 0;
    // Posted onto the writer's queue (in order with everything else): the caller never waits.
    virtual void appendAudio(const CapturedAudio& buffer, RecordingAudioSource source) = 0;
    // Posted onto the writer's queue.
    virtual void pause(double hostTime) = 0;
    virtual void resume(double hostTime) = 0;
    virtual void switchAudioSource(RecordingAudioSource source, bool isOn, double hostTime) = 0;
    virtual void catchUpAudio(double hostTime) = 0;
    // The host time that is time 0 of the movie, once its first frame is written (any thread).
    virtual std::optional<double> startHost() const { return std::nullopt; }
    // Never fails.
    virtual QCoro::Task<RecordingWriterResult> finish(double hostEndTime) = 0;
    // Stops writing and deletes the movie. Never fails.
    virtual QCoro::Task<void> cancel() = 0;
};

struct RecordingMovieWriterSettings {
    QString file;
    int pixelWidth = 0;
    int pixelHeight = 0;
    QList<RecordingAudioSource> audioSources;
    int framesPerSecond = 30;
    double fragmentSeconds = 2;
    bool waitsForTheEncoder = false;
};

// Codec rules of recordings, shared with the export.
struct RecordingVideoCodec {
    enum class Codec { h264, hevc };
    Codec codec = Codec::h264;
    qint64 bitRate = 2000000;
    friend bool operator==(const RecordingVideoCodec&, const RecordingVideoCodec&) = default;
};
// H.264 within level 5.2 (sides up to 4096, 36,864 macroblocks a frame, 2,073,600 a second), else
// HEVC; 0.08 bit per pixel and frame (0.7 of that for HEVC), 2 to 40 Mbit/s.
RecordingVideoCodec videoCodec(int width, int height, int framesPerSecond);
// AAC at 48 kHz: 128 kbit/s mono, 192 kbit/s stereo.
int audioBitRate(int channels);

// The banner of a take that ended by itself.
QString earlyEndMessage(platform::RecordingFailure failure, bool keptFootage);

// Throws RecordingFailureError(writerFailed) when the movie cannot be started.
std::shared_ptr<RecordingMovieWriting> makeMovieWriter(platform::MediaSystem& media,
                                                       const RecordingMovieWriterSettings& settings,
                                                       std::function<void()> onFailure);

class RecordingWriterFactory {
public:
    virtual ~RecordingWriterFactory() = default;
    virtual std::shared_ptr<RecordingMovieWriting> makeWriter(const RecordingMovieWriterSettings& settings,
                                                              std::function<void()> onFailure) = 0;
    // Writes the mixdown copy of a finished movie; throws platform::MediaError.
    virtual QCoro::Task<void> mixDown(QString from, QString to) = 0;
    // Starts making the mixdown `to` of the movie `from` that a writer of this factory has just
    // begun, as the movie is written: `mixDown` of the finished movie then has only its end left
    // to mix. A movie that goes away (a discarded take) ends its follow by itself.
    virtual void followMixdown(QString /*from*/, QString /*to*/) {}
    // The program is quitting: mixdowns under way stop at once and later ones fail (cancelled).
    // A take is whole without its mixdown, which is made again at the next start.
    virtual void cancelMixdowns() {}
};

// Writers and mixdowns through a media system.
class MediaRecordingWriterFactory final : public RecordingWriterFactory {
public:
    explicit MediaRecordingWriterFactory(std::shared_ptr<platform::MediaSystem> media);
    // Cancels the mixdowns under way and waits until their threads are done with the media system.
    ~MediaRecordingWriterFactory() override;
    std::shared_ptr<RecordingMovieWriting> makeWriter(const RecordingMovieWriterSettings& settings,
                                                      std::function<void()> onFailure) override;
    // Finishes the follow of `from` when one runs (made again from the whole movie when the
    // follow failed), else mixes the whole movie.
    QCoro::Task<void> mixDown(QString from, QString to) override;
    void followMixdown(QString from, QString to) override;
    void cancelMixdowns() override;

    struct Mixdowns;

private:
    struct Followed {
        QString to;
        std::shared_ptr<platform::FollowedMixdown> mixdown;
    };
    std::shared_ptr<platform::MediaSystem> m_media;
    std::shared_ptr<Mixdowns> m_mixdowns;
    // The mixdowns following their movies, by movie (main thread). Last, so that they stop and
    // end their threads before the media system goes.
    QHash<QString, Followed> m_followed;
};

} // namespace vl::recording
