#include "recording/engine/writing/recording_movie_writer.h"

#include "platform/media/media_system.h"
#include "recording/engine/model/capture_geometry.h"
#include "recording/engine/model/take_folder.h"
#include "recording/engine/writing/recording_writer_core.h"
#include "support/serial_queue.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace vl::recording {

RecordingVideoCodec videoCodec(int width, int height, int framesPerSecond)
{
    const qint64 f = std::clamp(framesPerSecond, 1, 120);
    const qint64 m = qint64((qint64(width) + 15) / 16) * ((qint64(height) + 15) / 16);
    const bool h264 = width >= 1 && width <= 4096 && height >= 1 && height <= 4096 && m <= 36864 && m * f <= 2073600;
    const double k = h264 ? 1.0 : 0.7;
    const double rate = k * double(std::max(width, 1)) * double(std::max(height, 1)) * double(f) * 0.08;
    return {h264 ? RecordingVideoCodec::Codec::h264 : RecordingVideoCodec::Codec::hevc,
            clampedInteger(std::floor(rate), 2000000, 40000000, 2000000)};
}

int audioBitRate(int channels)
{
    return channels < 2 ? 128000 : 192000;
}

QString earlyEndMessage(platform::RecordingFailure failure, bool keptFootage)
{
    using F = platform::RecordingFailure;
    QString text;
    switch (failure) {
    case F::screenRecordingDenied: text = QStringLiteral("The recording stopped: Vellumet no longer has Screen Recording."); break;
    case F::targetUnavailable: text = QStringLiteral("The recording stopped: its window or screen went away."); break;
    case F::stoppedByMacOS: text = QStringLiteral("The desktop stopped the recording."); break;
    case F::writerFailed: text = QStringLiteral("The recording stopped: the disk may be full."); break;
    case F::captureFailed:
    case F::folderUnavailable:
    case F::noFootage: text = QStringLiteral("The recording stopped unexpectedly."); break;
    }
    if (keptFootage)
        text += QStringLiteral(" What was recorded is saved.");
    return text;
}

namespace {

// What the queue's jobs work on; they hold it, never the writer, so the writer can go while jobs
// still run (its queue runs them to the end before it stops).
struct MovieWriterState {
    RecordingMovieWriterSettings settings;
    std::unique_ptr<platform::MovieSink> sink;
    std::unique_ptr<RecordingWriterCore> core;
    bool isClosed = false;
    // The core's origin as others may read it: NaN until the first frame.
    std::atomic<double> origin{std::numeric_limits<double>::quiet_NaN()};

    ~MovieWriterState()
    {
        if (!isClosed && sink)
            sink->cancel();
    }

    // Set by the first finish; a later finish answers it again.
    std::optional<RecordingWriterResult> finished;

    RecordingWriterResult finish(double hostEndTime)
    {
        if (!finished)
            finished = finishOnce(hostEndTime);
        return *finished;
    }

    RecordingWriterResult finishOnce(double hostEndTime)
    {
        core->isActive = false;
        const double d = core->finish(hostEndTime);
        RecordingWriterResult result{settings.file, d, true, core->timeline.origin, core->droppedFrameCount()};
        if (isClosed || sink->status() != platform::MovieSinkStatus::writing) {
            isClosed = true;
            return result;
        }
        isClosed = true;
        if (!core->lastVideoTime()) {
            sink->cancel();
            return {settings.file, 0, false, std::nullopt, core->droppedFrameCount()};
        }
        const bool completed = sink->finish();
        result.failed = core->didReportFailure() || !completed;
        return result;
    }

    void cancel()
    {
        core->isActive = false;
        if (!isClosed && sink->status() == platform::MovieSinkStatus::writing)
            sink->cancel();
        isClosed = true;
        removeWithoutFollowingLinks(settings.file);
    }
};

class RecordingMovieWriter final : public RecordingMovieWriting {
public:
    RecordingMovieWriter(platform::MediaSystem& media, const RecordingMovieWriterSettings& settings,
                         std::function<void()> onFailure)
        : m_state(std::make_shared<MovieWriterState>()), m_queue(QStringLiteral("screencast.writer"))
    {
        if (settings.pixelWidth < 1 || settings.pixelWidth > 8192 || settings.pixelHeight < 1 ||
            settings.pixelHeight > 8192)
            throw platform::RecordingFailureError(platform::RecordingFailure::writerFailed);
        const int fps = std::clamp(settings.framesPerSecond, 1, 120);
        platform::MovieSinkSettings sink;
        sink.file = settings.file;
        sink.width = settings.pixelWidth;
        sink.height = settings.pixelHeight;
        sink.framesPerSecond = fps;
        // Planning keeps every stream within H.264's real-time level; the bit rate is H.264's.
        sink.videoBitRate = videoCodec(settings.pixelWidth, settings.pixelHeight, fps).bitRate;
        sink.fragmentSeconds = settings.fragmentSeconds;
        // The capture's queue depth: about 300 MB of frames, 4 to 6.
        sink.videoQueueDepth = int(clampedInteger(
            std::floor(300000000.0 / std::max(1.0, double(settings.pixelWidth) * settings.pixelHeight * 4)), 4, 6, 4));
        // In real time, one converted picture waits beside the one being encoded; a frame that
        // comes while it waits repeats it. Takes of a changing 1080p screen on two busy cores
        // showed no more repeated frames than with two waiting, for 3 MB less. A writer that
        // waits for the encoder keeps every picture its own.
        sink.videoPicturesWaiting = settings.waitsForTheEncoder ? 0 : 1;
        for (RecordingAudioSource source : settings.audioSources) {
            const int channels = source == RecordingAudioSource::systemAudio ? 2 : 1;
            sink.audioTracks.append({channels, audioBitRate(channels)});
        }
        m_state->settings = settings;
        try {
            m_state->sink = media.makeMovieSink(sink);
        } catch (const platform::MediaError&) {
            QFile::remove(settings.file);
            throw platform::RecordingFailureError(platform::RecordingFailure::writerFailed);
        }
        m_state->core = std::make_unique<RecordingWriterCore>(m_state->sink.get(), settings.audioSources, fps,
                                                              std::move(onFailure), settings.waitsForTheEncoder, &media);
    }

    QString fileURL() const override { return m_state->settings.file; }
    int pixelWidth() const override { return m_state->settings.pixelWidth; }
    int pixelHeight() const override { return m_state->settings.pixelHeight; }
    QList<RecordingAudioSource> audioSources() const override { return m_state->settings.audioSources; }

    void appendVideo(const CapturedVideoFrame& frame) override
    {
        m_queue.sync([state = m_state.get(), &frame] {
            state->core->appendVideo(frame);
            if (state->core->timeline.origin)
                state->origin.store(*state->core->timeline.origin);
        });
    }
    std::optional<double> startHost() const override
    {
        const double origin = m_state->origin.load();
        return std::isnan(origin) ? std::nullopt : std::optional<double>(origin);
    }
    void appendAudio(const CapturedAudio& buffer, RecordingAudioSource source) override
    {
        // Posted, never waited for: the sound server's reads never wait behind the pictures'
        // conversion (on a busy machine they fell seconds behind the clock, and what was still
        // unread at the stop was lost). The queue keeps the order; a finish runs after it.
        m_queue.post([state = m_state, buffer, source] { state->core->appendAudio(buffer, source); });
    }
    void pause(double t) override
    {
        m_queue.post([state = m_state, t] { state->core->timeline.pauses.open(t); });
    }
    void resume(double t) override
    {
        m_queue.post([state = m_state, t] { state->core->timeline.pauses.close(t); });
    }
    void switchAudioSource(RecordingAudioSource source, bool isOn, double t) override
    {
        m_queue.post([state = m_state, source, isOn, t] { state->core->switchAudioSource(source, isOn, t); });
    }
    void catchUpAudio(double t) override
    {
        m_queue.post([state = m_state, t] { state->core->catchUpAudio(t); });
    }
    QCoro::Task<RecordingWriterResult> finish(double hostEndTime) override
    {
        return m_queue.async([state = m_state, hostEndTime] { return state->finish(hostEndTime); });
    }
    QCoro::Task<void> cancel() override
    {
        return m_queue.async([state = m_state] { state->cancel(); });
    }

private:
    std::shared_ptr<MovieWriterState> m_state;
    // Destroyed first: runs the jobs still queued, then stops its thread.
    support::SerialQueue m_queue;
};

} // namespace

std::shared_ptr<RecordingMovieWriting> makeMovieWriter(platform::MediaSystem& media,
                                                       const RecordingMovieWriterSettings& settings,
                                                       std::function<void()> onFailure)
{
    return std::make_shared<RecordingMovieWriter>(media, settings, std::move(onFailure));
}

std::shared_ptr<RecordingMovieWriting> MediaRecordingWriterFactory::makeWriter(const RecordingMovieWriterSettings& settings,
                                                                               std::function<void()> onFailure)
{
    return makeMovieWriter(*m_media, settings, std::move(onFailure));
}

namespace {

QCoro::Task<void> awaitMixdown(QFuture<void> future)
{
    co_await future;
}

} // namespace

// The mixdown threads under way: a quit cancels them and the factory's end waits for them, so
// that none is still inside the codec while the program's modules go.
struct MediaRecordingWriterFactory::Mixdowns {
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
};

MediaRecordingWriterFactory::MediaRecordingWriterFactory(std::shared_ptr<platform::MediaSystem> media)
    : m_media(std::move(media)), m_mixdowns(std::make_shared<Mixdowns>())
{
}

MediaRecordingWriterFactory::~MediaRecordingWriterFactory()
{
    cancelMixdowns();
    std::unique_lock lock(m_mixdowns->lock);
    m_mixdowns->idle.wait(lock, [this] { return m_mixdowns->running == 0; });
}

void MediaRecordingWriterFactory::cancelMixdowns()
{
    m_mixdowns->cancelled = true;
}

void MediaRecordingWriterFactory::followMixdown(QString from, QString to)
{
    // Follows whose movie went away (a discarded or restarted take) have ended by themselves.
    for (auto it = m_followed.begin(); it != m_followed.end();) {
        if (QFileInfo::exists(it.key()))
            ++it;
        else
            it = m_followed.erase(it);
    }
    m_followed.remove(from);
    if (m_mixdowns->cancelled.load())
        return;
    const std::shared_ptr<Mixdowns> mixdowns = m_mixdowns;
    std::shared_ptr<platform::FollowedMixdown> followed =
        m_media->followMixdown(from, to, [mixdowns] { return mixdowns->cancelled.load(); });
    if (followed)
        m_followed.insert(from, Followed{to, std::move(followed)});
}

QCoro::Task<void> MediaRecordingWriterFactory::mixDown(QString from, QString to)
{
    // Each mixdown on a thread of its own, so several run side by side. (Not a coroutine itself:
    // g++ 12 mishandles by-value class parameters of some coroutines.)
    QPromise<void> promise;
    QFuture<void> future = promise.future();
    promise.start();
    const std::shared_ptr<Mixdowns> mixdowns = m_mixdowns;
    std::shared_ptr<platform::FollowedMixdown> followed;
    if (const auto it = m_followed.constFind(from); it != m_followed.constEnd()) {
        if (it->to == to)
            followed = it->mixdown;
        m_followed.erase(it);
    }
    {
        std::lock_guard lock(mixdowns->lock);
        ++mixdowns->running;
    }
    std::thread([promise = std::move(promise), media = m_media, mixdowns, followed, from, to]() mutable {
        try {
            if (mixdowns->cancelled.load())
                throw platform::MediaError(platform::MediaError::Kind::cancelled, "cancelled");
            // What was mixed as the movie was written needs only its end; a follow that failed
            // (the movie read badly as it grew) leaves the whole movie to mix.
            bool made = false;
            if (followed) {
                try {
                    followed->finish();
                    made = true;
                } catch (const platform::MediaError&) {
                    if (mixdowns->cancelled.load())
                        throw;
                }
                followed.reset();
            }
            if (!made)
                media->mixDown(from, to, [mixdowns] { return mixdowns->cancelled.load(); });
        } catch (...) {
            promise.setException(std::current_exception());
        }
        promise.finish();
        // Done with the media system before the factory's end may go on.
        followed.reset();
        media.reset();
        std::lock_guard lock(mixdowns->lock);
        --mixdowns->running;
        mixdowns->idle.notify_all();
    }).detach();
    return awaitMixdown(std::move(future));
}

} // namespace vl::recording
