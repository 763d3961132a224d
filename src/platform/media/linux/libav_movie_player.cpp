#include "platform/media/linux/libav_movie_player.h"

#include "platform/media/linux/libav_frame_reader.h"
#include "platform/media/linux/libav_scaled_picture.h"
#include "platform/media/linux/libav_support.h"
#include "platform/media/media_system.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vl::platform {

namespace {

constexpr int playerSampleRate = 48000;
constexpr int playerChannels = 2;
// Pictures decoded ahead of the clock.
constexpr size_t picturesAhead = 4;
// Seconds a frame's stamp may lie past a time and still be the frame at that time.
constexpr double stampSlack = 1e-6;
// Sound decoded ahead of what the sink took, in frames.
constexpr size_t soundAhead = playerSampleRate / 2;
// Sound handed to the sound thread ahead of what it wrote, in frames.
constexpr size_t soundHandedAhead = playerSampleRate / 4;
// Milliseconds a closing player waits for its sound thread to end.
constexpr int soundThreadGrace = 2000;

// The movie time shown at `played` seconds of the ranges laid end to end; the last range's end
// past them.
double movieTimeOf(const QList<MovieTimeRange>& ranges, double played)
{
    double left = std::max(played, 0.0);
    for (const MovieTimeRange& range : ranges) {
        if (left < range.length())
            return range.start + left;
        left -= range.length();
    }
    return ranges.isEmpty() ? 0 : ranges.last().end;
}

double lengthOf(const QList<MovieTimeRange>& ranges)
{
    double total = 0;
    for (const MovieTimeRange& range : ranges)
        total += range.length();
    return total;
}

// Every audio track of a movie summed at 1/n, as 48 kHz interleaved stereo float, over the played
// ranges in order. Used by the decode thread only.
class PlayerSound {
public:
    bool open(const QString& file)
    {
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, QFile::encodeName(file).constData(), nullptr, nullptr) < 0)
            return false;
        m_input.reset(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0)
            return false;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            AVStream* stream = raw->streams[i];
            stream->discard = AVDISCARD_ALL;
            if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
            libav::CodecContextPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
            if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
                continue;
            decoder->thread_count = 1;
            if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
                continue;
            SwrContext* swr = nullptr;
            if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, playerSampleRate, &decoder->ch_layout,
                                    decoder->sample_fmt, decoder->sample_rate, 0, nullptr) < 0
                || swr_init(swr) < 0) {
                swr_free(&swr);
                continue;
            }
            stream->discard = AVDISCARD_DEFAULT;
            Track track;
            track.stream = stream;
            track.decoder = std::move(decoder);
            track.resampler.reset(swr);
            m_tracks.push_back(std::move(track));
        }
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        return !m_tracks.empty();
    }

    void start(const QList<MovieTimeRange>& ranges, double played)
    {
        m_ranges = ranges;
        double left = std::max(played, 0.0);
        for (int i = 0; i < m_ranges.size(); ++i) {
            if (left < m_ranges[i].length()) {
                enterRange(i, left);
                return;
            }
            left -= m_ranges[i].length();
        }
        m_range = int(m_ranges.size());
    }

    // Appends up to `frames` frames to `out`; false once the ranges are over.
    bool read(std::vector<float>& out, size_t frames)
    {
        size_t produced = 0;
        while (produced < frames) {
            if (m_range >= m_ranges.size())
                return produced > 0;
            const int64_t rangeFrames = std::llround(m_ranges[m_range].length() * playerSampleRate);
            if (m_cursor >= rangeFrames) {
                if (m_range + 1 < m_ranges.size())
                    enterRange(m_range + 1, 0);
                else
                    m_range = int(m_ranges.size());
                continue;
            }
            int64_t available = std::numeric_limits<int64_t>::max();
            for (const Track& track : m_tracks) {
                if (!track.ended)
                    available = std::min(available, track.start + int64_t(track.samples.size() / playerChannels) - m_cursor);
            }
            if (available <= 0) {
                decodeMore();
                continue;
            }
            const int64_t count = std::min({available, int64_t(frames - produced), rangeFrames - m_cursor});
            const float share = 1.0f / float(m_tracks.size());
            const size_t base = out.size();
            out.resize(base + size_t(count) * playerChannels, 0.0f);
            for (Track& track : m_tracks) {
                for (int64_t j = 0; j < count; ++j) {
                    const int64_t at = m_cursor + j - track.start;
                    if (at < 0 || size_t(at + 1) * playerChannels > track.samples.size())
                        continue;
                    out[base + size_t(j) * 2] += track.samples[size_t(at) * 2] * share;
                    out[base + size_t(j) * 2 + 1] += track.samples[size_t(at) * 2 + 1] * share;
                }
            }
            m_cursor += count;
            produced += size_t(count);
            for (Track& track : m_tracks) {
                const int64_t drop = std::clamp<int64_t>(m_cursor - track.start, 0, int64_t(track.samples.size() / playerChannels));
                track.samples.erase(track.samples.begin(), track.samples.begin() + drop * playerChannels);
                track.start += drop;
            }
        }
        return true;
    }

private:
    struct Track {
        AVStream* stream = nullptr;
        libav::CodecContextPtr decoder;
        libav::ResamplerPtr resampler;
        // Interleaved frames from `start` (frames since the range's start).
        std::vector<float> samples;
        int64_t start = 0;
        bool ended = false;
    };

    void enterRange(int index, double offset)
    {
        m_range = index;
        m_cursor = std::llround(offset * playerSampleRate);
        const double at = m_ranges[index].start + offset;
        av_seek_frame(m_input.get(), -1, int64_t(std::max(0.0, at) * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
        for (Track& track : m_tracks) {
            avcodec_flush_buffers(track.decoder.get());
            track.samples.clear();
            track.start = m_cursor;
            track.ended = false;
        }
    }

    void decodeMore()
    {
        const int code = av_read_frame(m_input.get(), m_packet.get());
        if (code < 0) {
            for (Track& track : m_tracks) {
                avcodec_send_packet(track.decoder.get(), nullptr);
                receive(track);
                track.ended = true;
            }
            return;
        }
        for (Track& track : m_tracks) {
            if (track.stream->index != m_packet->stream_index)
                continue;
            if (avcodec_send_packet(track.decoder.get(), m_packet.get()) >= 0)
                receive(track);
        }
        av_packet_unref(m_packet.get());
    }

    void receive(Track& track)
    {
        const MovieTimeRange range = m_ranges[m_range];
        const int64_t rangeFrames = std::llround(range.length() * playerSampleRate);
        while (avcodec_receive_frame(track.decoder.get(), m_frame.get()) == 0) {
            const int64_t pts = m_frame->best_effort_timestamp;
            const int64_t origin = track.stream->start_time != AV_NOPTS_VALUE ? track.stream->start_time : 0;
            const int capacity = swr_get_out_samples(track.resampler.get(), m_frame->nb_samples);
            std::vector<float> converted(size_t(std::max(capacity, 0)) * playerChannels);
            uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(converted.data())};
            const int made = swr_convert(track.resampler.get(), outPlanes, capacity,
                                         const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
            av_frame_unref(m_frame.get());
            if (made <= 0)
                continue;
            const int64_t end = track.start + int64_t(track.samples.size() / playerChannels);
            int64_t at = end;
            if (pts != AV_NOPTS_VALUE) {
                const double seconds = double(pts - origin) * av_q2d(track.stream->time_base);
                at = std::llround((seconds - range.start) * playerSampleRate);
                // Rounding of the stamps is no gap: keep the sound continuous.
                if (std::abs(at - end) < 64)
                    at = end;
            }
            const int64_t skip = std::max<int64_t>(0, end - at);
            if (at > end)
                track.samples.resize(track.samples.size() + size_t(at - end) * playerChannels, 0.0f);
            // A second past the range's end is as far as the buffer needs to reach.
            const int64_t room = rangeFrames + playerSampleRate - (track.start + int64_t(track.samples.size() / playerChannels));
            const int64_t keep = std::min<int64_t>(made, skip + std::max<int64_t>(room, 0));
            for (int64_t i = skip; i < keep; ++i) {
                track.samples.push_back(converted[size_t(i) * 2]);
                track.samples.push_back(converted[size_t(i) * 2 + 1]);
            }
        }
    }

    libav::InputPtr m_input;
    libav::PacketPtr m_packet;
    libav::FramePtr m_frame;
    std::vector<Track> m_tracks;
    QList<MovieTimeRange> m_ranges;
    int m_range = 0;
    int64_t m_cursor = 0;
};

// What the player and its sound thread share. The thread may outlive the player (a sound server
// that never answers keeps it inside Qt's start of the stream), so it holds this, never the player.
struct SoundLink {
    std::mutex mutex;
    // The play the sink belongs to: a stop or a new play moves it on, and what an older sink
    // reports is dropped.
    int generation = 0;
    bool started = false;
    // The sink's position as last read on the sound thread.
    qint64 processedUSecs = 0;
    // Samples handed over by the player, not yet written to the sink.
    std::deque<float> pending;
};

// The QAudioSink, on a thread of its own. Qt's PulseAudio backend waits for the server inside
// QAudioSink::start() (and inside the first look at the devices) without a deadline, and a
// stream that turns ready without asking for data at once is never noticed: on the GUI thread
// that would freeze the review window for good. Here only this thread waits, while the player
// keeps its steady clock.
class SoundOutput final : public QObject {
public:
    // The feed timer is a child, so that it moves to the sound thread with this object: it is
    // started and stopped there.
    explicit SoundOutput(std::shared_ptr<SoundLink> link) : m_link(std::move(link)), m_feed(this)
    {
        m_feed.setTimerType(Qt::PreciseTimer);
        m_feed.setInterval(4);
        connect(&m_feed, &QTimer::timeout, this, [this] { feed(); });
    }

    void start(int generation)
    {
        stop();
        {
            std::lock_guard lock(m_link->mutex);
            if (m_link->generation != generation)
                return;
        }
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioFormat format;
        format.setSampleRate(playerSampleRate);
        format.setChannelCount(playerChannels);
        format.setSampleFormat(QAudioFormat::Float);
        if (device.isNull() || !device.isFormatSupported(format))
            return;
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_device = m_sink->start();
        // A sound server that refuses the stream leaves the steady clock in charge.
        if (!m_device || m_sink->error() != QAudio::NoError) {
            stop();
            return;
        }
        {
            std::lock_guard lock(m_link->mutex);
            // Paused (or played again) while the stream started.
            if (m_link->generation != generation) {
                stop();
                return;
            }
            m_generation = generation;
            m_link->processedUSecs = m_sink->processedUSecs();
            m_link->started = true;
        }
        m_feed.start();
    }

    void stop()
    {
        m_feed.stop();
        if (m_sink) {
            m_sink->stop();
            m_sink.reset();
        }
        m_device = nullptr;
    }

private:
    void feed()
    {
        if (!m_sink || !m_device)
            return;
        const qint64 processed = m_sink->processedUSecs();
        const size_t frames = size_t(std::max<qint64>(m_sink->bytesFree(), 0) / qint64(sizeof(float) * playerChannels));
        std::vector<float> out;
        {
            std::lock_guard lock(m_link->mutex);
            if (m_link->generation != m_generation)
                return;
            m_link->processedUSecs = processed;
            const size_t take = std::min(frames * playerChannels, m_link->pending.size());
            out.assign(m_link->pending.begin(), m_link->pending.begin() + take);
            m_link->pending.erase(m_link->pending.begin(), m_link->pending.begin() + take);
        }
        if (!out.empty())
            m_device->write(reinterpret_cast<const char*>(out.data()), qint64(out.size() * sizeof(float)));
    }

    std::shared_ptr<SoundLink> m_link;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr;
    QTimer m_feed;
    int m_generation = -1;
};

struct PlayerPicture {
    int seekID = 0;
    double played = 0;
    QImage image;
};

class LibavMoviePlayer final : public MoviePlayer {
public:
    explicit LibavMoviePlayer(QObject* parent) : MoviePlayer(parent)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(4);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_thread = std::thread([this] { decodeLoop(); });
    }

    ~LibavMoviePlayer() override
    {
        stopSound();
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
        if (m_soundThread) {
            // The sink stops on its own thread, which then ends.
            QMetaObject::invokeMethod(m_soundOutput, [output = m_soundOutput] {
                output->stop();
                QThread::currentThread()->quit();
            }, Qt::QueuedConnection);
            // A thread still held inside the sound server's start is left to it rather than
            // freezing whoever closes the player; it keeps only what it shares with the player.
            if (!m_soundThread->wait(QDeadlineTimer(soundThreadGrace)))
                (void)m_soundThread.release();
        }
    }

    void load(const MoviePlayerItem& item) override { replaceItem(item); }

    void unload() override { replaceItem(std::nullopt); }

    // Drops what is shown and queued and hands the decode thread the new item (none: unload).
    void replaceItem(const std::optional<MoviePlayerItem>& item)
    {
        pause();
        m_hasItem = item.has_value();
        m_loaded = false;
        m_duration = 0;
        m_position = 0;
        m_frame = QImage();
        {
            std::lock_guard lock(m_mutex);
            m_generation = ++m_mainGeneration;
            m_pendingLoad = item;
            if (!item)
                m_unloads = true;
            m_seekID = ++m_mainSeekID;
            m_pendingSeek.reset();
            m_pictures.clear();
            m_sound.clear();
        }
        m_wake.notify_all();
        Q_EMIT frameChanged();
    }

    bool hasItem() const override { return m_hasItem; }
    double duration() const override { return m_duration; }
    double position() const override { return m_position; }
    bool isPlaying() const override { return m_playing; }

    void play() override
    {
        if (!m_loaded || m_playing || m_position >= m_duration)
            return;
        m_playing = true;
        m_clockBase = m_position;
        m_steady.start();
        {
            std::lock_guard lock(m_mutex);
            m_wantsPictures = true;
        }
        m_wake.notify_all();
        startSound();
        m_timer.start();
        Q_EMIT playingChanged();
    }

    void pause() override
    {
        if (!m_playing)
            return;
        m_position = clock();
        m_playing = false;
        m_timer.stop();
        stopSound();
        {
            std::lock_guard lock(m_mutex);
            m_wantsPictures = false;
        }
        Q_EMIT playingChanged();
        Q_EMIT positionChanged();
    }

    void seek(double seconds) override
    {
        if (!m_hasItem)
            return;
        const double target = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, std::max(m_duration, 0.0));
        const bool wasPlaying = m_playing;
        if (wasPlaying)
            pause();
        m_position = target;
        {
            std::lock_guard lock(m_mutex);
            m_seekID = ++m_mainSeekID;
            m_pendingSeek = target;
            m_pictures.clear();
            m_sound.clear();
        }
        m_wake.notify_all();
        Q_EMIT positionChanged();
        if (wasPlaying)
            play();
    }

    void setViewSize(QSize size) override
    {
        std::lock_guard lock(m_mutex);
        m_viewSize = size;
    }

    QImage currentFrame() const override { return m_frame; }

private:
    // ---- main thread -----------------------------------------------------------------------------

    double clock() const
    {
        if (!m_playing)
            return m_position;
        if (m_soundLeads)
            return m_soundAnchorPlayed + double(m_soundProcessed - m_soundAnchorUSecs) / 1e6;
        return m_clockBase + double(m_steady.nsecsElapsed()) / 1e9;
    }

    // Asks the sound thread for a sink; the steady clock runs meanwhile, and the sound takes over
    // only once the sink plays at real time.
    void startSound()
    {
        if (!m_hasSound)
            return;
        if (!m_soundThread) {
            m_soundThread = std::make_unique<QThread>();
            m_soundThread->setObjectName(QStringLiteral("movie sound"));
            m_soundOutput = new SoundOutput(m_soundLink);
            m_soundOutput->moveToThread(m_soundThread.get());
            connect(m_soundThread.get(), &QThread::finished, m_soundOutput, &QObject::deleteLater);
            m_soundThread->start();
        }
        int generation = 0;
        {
            std::lock_guard lock(m_soundLink->mutex);
            generation = ++m_soundLink->generation;
            m_soundLink->started = false;
            m_soundLink->processedUSecs = 0;
            m_soundLink->pending.clear();
        }
        QMetaObject::invokeMethod(m_soundOutput, [output = m_soundOutput, generation] { output->start(generation); },
                                  Qt::QueuedConnection);
        m_soundOn = true;
        m_soundStarted = false;
        m_soundSkip = 0;
        m_soundSample.reset();
        m_soundLeads = false;
    }

    void stopSound()
    {
        if (m_soundOn) {
            {
                std::lock_guard lock(m_soundLink->mutex);
                ++m_soundLink->generation;
                m_soundLink->started = false;
                m_soundLink->pending.clear();
            }
            QMetaObject::invokeMethod(m_soundOutput, [output = m_soundOutput] { output->stop(); }, Qt::QueuedConnection);
        }
        m_soundOn = false;
        m_soundStarted = false;
        m_soundLeads = false;
    }

    void feedSound()
    {
        if (!m_soundOn)
            return;
        bool started = false;
        qint64 processed = 0;
        size_t pending = 0;
        {
            std::lock_guard lock(m_soundLink->mutex);
            started = m_soundLink->started;
            processed = m_soundLink->processedUSecs;
            pending = m_soundLink->pending.size();
        }
        if (!started)
            return;
        const double steady = double(m_steady.nsecsElapsed()) / 1e9;
        if (!m_soundStarted) {
            // The sound begins where the steady clock stands, not where the play began.
            m_soundStarted = true;
            m_soundSkip = size_t(std::llround(steady * playerSampleRate)) * playerChannels;
        }
        m_soundProcessed = processed;
        // The sink's position first races through what the server buffers, then sits still while
        // the stream starts (1.6 s on a null sink), then runs at real time: the steady clock
        // leads until the position has run at about real time for a while, then the sound does,
        // from where the clock stood.
        if (!m_soundLeads) {
            if (!m_soundSample) {
                m_soundSample = std::make_pair(steady, processed);
            } else if (steady - m_soundSample->first >= 0.2) {
                const double rate = double(processed - m_soundSample->second) / 1e6 / (steady - m_soundSample->first);
                if (rate > 0.8 && rate < 1.25) {
                    m_soundAnchorPlayed = m_clockBase + steady;
                    m_soundAnchorUSecs = processed;
                    m_soundLeads = true;
                }
                m_soundSample = std::make_pair(steady, processed);
            }
        }
        const size_t wanted = soundHandedAhead * playerChannels;
        if (pending >= wanted && m_soundSkip == 0)
            return;
        std::vector<float> out;
        {
            std::lock_guard lock(m_mutex);
            const size_t skip = std::min(m_soundSkip, m_sound.size());
            m_sound.erase(m_sound.begin(), m_sound.begin() + skip);
            m_soundSkip -= skip;
            const size_t take = std::min(wanted - std::min(wanted, pending), m_sound.size());
            out.assign(m_sound.begin(), m_sound.begin() + take);
            m_sound.erase(m_sound.begin(), m_sound.begin() + take);
        }
        m_wake.notify_all();
        if (out.empty())
            return;
        std::lock_guard lock(m_soundLink->mutex);
        if (m_soundLink->started)
            m_soundLink->pending.insert(m_soundLink->pending.end(), out.begin(), out.end());
    }

    void tick()
    {
        if (!m_playing)
            return;
        feedSound();
        const double now = clock();
        std::optional<PlayerPicture> latest;
        {
            std::lock_guard lock(m_mutex);
            while (!m_pictures.empty() && (m_pictures.front().seekID != m_mainSeekID || m_pictures.front().played <= now)) {
                if (m_pictures.front().seekID == m_mainSeekID)
                    latest = std::move(m_pictures.front());
                m_pictures.pop_front();
            }
        }
        if (latest) {
            m_wake.notify_all();
            m_shownPlayed = latest->played;
            m_frame = std::move(latest->image);
            Q_EMIT frameChanged();
        }
        if (now >= m_duration) {
            pause();
            // A decoder that fell behind (a busy machine) has not handed over the last pictures:
            // stopping would leave an earlier one in view. A paused seek to the end shows the
            // picture of the end, as a seek there would.
            if (m_shownPlayed < m_duration - 1.0 / m_framesPerSecond - 1e-6)
                seek(m_duration);
            m_position = m_duration;
            Q_EMIT positionChanged();
            return;
        }
        m_position = now;
        if (now - m_lastPositionSignal >= 1.0 / 30 || now < m_lastPositionSignal) {
            m_lastPositionSignal = now;
            Q_EMIT positionChanged();
        }
    }

    void loaded(int generation, bool ok, double duration, bool hasSound, double framesPerSecond)
    {
        if (generation != m_mainGeneration)
            return;
        m_framesPerSecond = framesPerSecond;
        m_loaded = ok;
        m_hasItem = ok;
        m_duration = ok ? duration : 0;
        m_hasSound = hasSound;
        Q_EMIT loadFinished(ok);
    }

    // A picture asked by a seek (or a load) while paused.
    void seekPictureReady(int seekID)
    {
        if (seekID != m_mainSeekID || m_playing)
            return;
        std::optional<PlayerPicture> picture;
        {
            std::lock_guard lock(m_mutex);
            if (!m_pictures.empty() && m_pictures.front().seekID == seekID) {
                picture = std::move(m_pictures.front());
                m_pictures.pop_front();
            }
        }
        m_wake.notify_all();
        if (!picture)
            return;
        m_shownPlayed = picture->played;
        m_frame = std::move(picture->image);
        Q_EMIT frameChanged();
    }

    // ---- decode thread ---------------------------------------------------------------------------

    struct Decoding {
        std::unique_ptr<FrameReader> reader;
        std::unique_ptr<PlayerSound> sound;
        QList<MovieTimeRange> ranges;
        std::function<QImage(const QImage&, double)> filter;
        QRectF filterShows = QRectF(0, 0, 1, 1);
        libav::ScalerPtr scaler;
        double duration = 0;
        double framesPerSecond = 30;
        int64_t nextSlot = 0;
        bool picturesEnded = false;
        bool soundEnded = true;
    };

    static QSize filterInputSize(const Decoding& decoding, QSize view)
    {
        const QSize full = decoding.reader->size();
        const QRectF part = decoding.filterShows.intersected(QRectF(0, 0, 1, 1));
        if (view.isEmpty() || full.isEmpty() || part.isEmpty())
            return {};
        const double scale = std::min({1.0, view.width() / (full.width() * part.width()),
                                       view.height() / (full.height() * part.height())});
        if (scale >= 1)
            return {};
        return QSize(std::max(2, int(std::lround(full.width() * scale))), std::max(2, int(std::lround(full.height() * scale))));
    }

    QImage pictureAt(Decoding& decoding, double played, QSize view)
    {
        const double movieTime = movieTimeOf(decoding.ranges, std::min(played, decoding.duration));
        // A frame stamped at the time itself counts, whatever the stamp's rounding to seconds.
        const double asked = movieTime + stampSlack;
        if (!decoding.filter) {
            std::optional<QImage> frame = decoding.reader->frameAt(asked, view);
            return frame ? *frame : QImage();
        }
        // The decoder's conversion scales too: the filter gets the whole frame at the size that
        // brings the part it shows to the view's size, never more pixels than the movie has.
        std::optional<QImage> frame = decoding.reader->frameAt(asked, filterInputSize(decoding, view));
        if (!frame)
            return {};
        QImage filtered = decoding.filter(*frame, movieTime);
        const QSize target = view.isEmpty() ? filtered.size() : filtered.size().scaled(view, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        if (target == filtered.size() || filtered.isNull())
            return filtered;
        // The filtered picture goes to the view's size through libswscale as well, several times
        // faster than a smooth QImage scale.
        filtered = filtered.convertToFormat(QImage::Format_RGB32);
        SwsContext* scaler = sws_getCachedContext(decoding.scaler.release(), filtered.width(), filtered.height(), AV_PIX_FMT_BGRA,
                                                  target.width(), target.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                                  nullptr);
        decoding.scaler.reset(scaler);
        if (!scaler)
            return filtered.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage scaled = libav::scaledImage(target);
        if (scaled.isNull())
            return filtered.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const uint8_t* in[1] = {filtered.constBits()};
        const int inStride[1] = {int(filtered.bytesPerLine())};
        uint8_t* out[1] = {scaled.bits()};
        const int outStride[1] = {int(scaled.bytesPerLine())};
        sws_scale(scaler, in, inStride, 0, filtered.height(), out, outStride);
        return scaled;
    }

    void decodeLoop()
    {
        Decoding decoding;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] {
                if (m_quit || m_pendingLoad || m_unloads || m_pendingSeek)
                    return true;
                if (!decoding.reader || !m_wantsPictures)
                    return false;
                return (!decoding.picturesEnded && m_pictures.size() < picturesAhead)
                       || (!decoding.soundEnded && m_sound.size() < soundAhead * playerChannels);
            });
            if (m_quit)
                return;
            if (m_unloads) {
                m_unloads = false;
                lock.unlock();
                decoding = Decoding();
                lock.lock();
                continue;
            }
            if (m_pendingLoad) {
                const MoviePlayerItem item = std::move(*m_pendingLoad);
                m_pendingLoad.reset();
                const int generation = m_generation;
                lock.unlock();
                decoding = Decoding();
                bool ok = true;
                try {
                    decoding.reader = openLibavFrameReader(item.file);
                    auto sound = std::make_unique<PlayerSound>();
                    if (sound->open(item.file))
                        decoding.sound = std::move(sound);
                } catch (...) {
                    // Anything the reader cannot open is a movie that cannot play.
                    ok = false;
                }
                if (ok) {
                    const double length = decoding.reader->duration();
                    for (const MovieTimeRange& range : item.ranges) {
                        const MovieTimeRange clipped{std::clamp(range.start, 0.0, length), std::clamp(range.end, 0.0, length)};
                        if (clipped.length() > 0)
                            decoding.ranges.append(clipped);
                    }
                    if (item.ranges.isEmpty() && length > 0)
                        decoding.ranges.append({0, length});
                    decoding.duration = lengthOf(decoding.ranges);
                    decoding.filter = item.frameFilter;
                    decoding.filterShows = item.filterShows;
                    const double rate = decoding.reader->frameRate();
                    decoding.framesPerSecond = rate >= 1 && rate <= 120 ? rate : 30;
                    ok = decoding.duration > 0;
                }
                if (!ok)
                    decoding = Decoding();
                const double duration = decoding.duration;
                const bool hasSound = decoding.sound != nullptr;
                const double framesPerSecond = decoding.framesPerSecond;
                QMetaObject::invokeMethod(this,
                                          [this, generation, ok, duration, hasSound, framesPerSecond] {
                                              loaded(generation, ok, duration, hasSound, framesPerSecond);
                                          },
                                          Qt::QueuedConnection);
                lock.lock();
                // The first picture shows at once, as after a seek to the start.
                if (ok && generation == m_generation && !m_pendingSeek)
                    m_pendingSeek = 0.0;
                continue;
            }
            if (!decoding.reader) {
                m_pendingSeek.reset();
                continue;
            }
            if (m_pendingSeek) {
                const double target = *m_pendingSeek;
                m_pendingSeek.reset();
                const int seekID = m_seekID;
                const QSize view = m_viewSize;
                lock.unlock();
                QImage picture = pictureAt(decoding, target, view);
                decoding.nextSlot = int64_t(std::floor(target * decoding.framesPerSecond + 1e-6)) + 1;
                decoding.picturesEnded = double(decoding.nextSlot) / decoding.framesPerSecond >= decoding.duration;
                if (decoding.sound) {
                    decoding.sound->start(decoding.ranges, target);
                    decoding.soundEnded = false;
                }
                lock.lock();
                if (seekID == m_seekID && !picture.isNull()) {
                    m_pictures.push_back({seekID, target, std::move(picture)});
                    QMetaObject::invokeMethod(this, [this, seekID] { seekPictureReady(seekID); }, Qt::QueuedConnection);
                }
                continue;
            }
            const int seekID = m_seekID;
            const QSize view = m_viewSize;
            if (!decoding.picturesEnded && m_pictures.size() < picturesAhead) {
                lock.unlock();
                const double played = double(decoding.nextSlot) / decoding.framesPerSecond;
                QImage picture = pictureAt(decoding, played, view);
                ++decoding.nextSlot;
                decoding.picturesEnded = double(decoding.nextSlot) / decoding.framesPerSecond >= decoding.duration;
                lock.lock();
                if (seekID == m_seekID && !picture.isNull() && !m_pendingSeek)
                    m_pictures.push_back({seekID, played, std::move(picture)});
                continue;
            }
            if (!decoding.soundEnded && decoding.sound) {
                lock.unlock();
                std::vector<float> block;
                const bool more = decoding.sound->read(block, playerSampleRate / 20);
                lock.lock();
                if (!more)
                    decoding.soundEnded = true;
                if (seekID == m_seekID && !m_pendingSeek)
                    m_sound.insert(m_sound.end(), block.begin(), block.end());
            }
        }
    }

    // ---- main thread state ----
    bool m_hasItem = false;
    bool m_loaded = false;
    bool m_playing = false;
    // The movie time of the picture in view.
    double m_shownPlayed = 0;
    // Pictures are handed over at this rate of played time.
    double m_framesPerSecond = 30;
    bool m_hasSound = false;
    double m_duration = 0;
    double m_position = 0;
    double m_clockBase = 0;
    double m_lastPositionSignal = -1;
    QElapsedTimer m_steady;
    QTimer m_timer;
    QImage m_frame;
    int m_mainGeneration = 0;
    int m_mainSeekID = 0;
    std::shared_ptr<SoundLink> m_soundLink = std::make_shared<SoundLink>();
    std::unique_ptr<QThread> m_soundThread;
    SoundOutput* m_soundOutput = nullptr;
    // A play asked the sound thread for a sink; the sink runs (as seen by the last tick).
    bool m_soundOn = false;
    bool m_soundStarted = false;
    // Samples still to drop so that the sound starts where the steady clock stands.
    size_t m_soundSkip = 0;
    // The sink's position at the last tick, in microseconds.
    qint64 m_soundProcessed = 0;
    // The last look at the sink's position: steady seconds and its microseconds.
    std::optional<std::pair<double, qint64>> m_soundSample;
    bool m_soundLeads = false;
    double m_soundAnchorPlayed = 0;
    qint64 m_soundAnchorUSecs = 0;

    // ---- shared with the decode thread, under m_mutex ----
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    bool m_unloads = false;
    bool m_wantsPictures = false;
    int m_generation = 0;
    int m_seekID = 0;
    std::optional<MoviePlayerItem> m_pendingLoad;
    std::optional<double> m_pendingSeek;
    QSize m_viewSize;
    std::deque<PlayerPicture> m_pictures;
    std::deque<float> m_sound;

    std::thread m_thread;
};

} // namespace

std::unique_ptr<MoviePlayer> makeLibavMoviePlayer(QObject* parent)
{
    return std::make_unique<LibavMoviePlayer>(parent);
}

} // namespace vl::platform
