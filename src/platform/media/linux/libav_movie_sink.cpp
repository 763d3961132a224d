#include "platform/media/linux/libav_movie_sink.h"

#include "platform/media/linux/libav_scaled_picture.h"
#include "platform/media/linux/libav_support.h"
#include "platform/media/media_system.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/opt.h>
}

#include <QFile>

#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vl::platform {

namespace {


constexpr AVRational videoTimeBase{1, 60000};
constexpr int audioRate = 48000;
// PCM is converted and encoded this many frames at a time: a long stretch of silence filling a
// gap does not grow the track's buffer to its length.
constexpr int kAudioChunkFrames = 4800;

[[noreturn]] void fail(const std::string& message)
{
    throw MediaError(MediaError::Kind::failed, message);
}

AVSampleFormat packedFormat(AudioSampleType type)
{
    switch (type) {
    case AudioSampleType::int16: return AV_SAMPLE_FMT_S16;
    case AudioSampleType::int32: return AV_SAMPLE_FMT_S32;
    case AudioSampleType::float32: return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_NONE;
}

class LibavMovieSink final : public MovieSink {
public:
    explicit LibavMovieSink(const MovieSinkSettings& settings);
    ~LibavMovieSink() override;

    MovieSinkStatus status() const override { return m_status.load(); }
    bool isVideoReady() const override;
    void startSession(double) override {}
    bool appendVideo(const QImage& frame, double time, double duration) override;
    bool isAudioReady(int track) const override;
    bool appendAudio(int track, const AudioBuffer& buffer, double time) override;
    bool finish() override;
    void cancel() override;
    qint64 encodedFrames() const override { return m_encodedFrames.load(); }

private:
    // A frame converted to the encoder's picture format: a third of the BGRA frame's memory, and
    // the capture's frame is free for the next picture as soon as it is queued.
    struct PendingFrame {
        libav::FramePtr picture;
        int64_t pts = 0;
        // A picture of its own rather than another reference to the one before.
        bool converted = false;
    };
    struct BufferPoolCloser {
        void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
    };
    struct AudioTrack {
        AVStream* stream = nullptr;
        libav::CodecContextPtr encoder;
        libav::ResamplerPtr resampler;
        AudioFormat input;
        libav::FifoPtr fifo;
        libav::FramePtr frame;
        int64_t nextPts = 0;
    };

    void openVideo();
    void openAudio(const MovieAudioTrackSettings& settings);
    void videoWorker();
    libav::FramePtr convertVideo(const QImage& frame);
    void prepareConversion();
    bool encodeVideo(const PendingFrame* pending);
    bool sendAndWrite(AVCodecContext* encoder, AVStream* stream, AVFrame* frame);
    bool pushAudio(AudioTrack& track, const uint8_t** data, int frames);
    bool encodeAudio(AudioTrack& track, bool flush);
    void markFailed();
    void stopWorker(bool drain);

    MovieSinkSettings m_settings;
    libav::OutputPtr m_output;
    AVStream* m_videoStream = nullptr;
    libav::CodecContextPtr m_videoEncoder;
    // Used by the worker's warm-up, then by the caller's thread alone (frames are converted as they
    // are appended).
    libav::ScalerPtr m_scaler;
    // The converted pictures' memory, reused as the encoder lets go of it.
    std::unique_ptr<AVBufferPool, BufferPoolCloser> m_pictures;
    // The last converted picture and the key of the image it came from (as the converter: the
    // warm-up's, then the caller's thread's alone).
    libav::FramePtr m_lastPicture;
    qint64 m_lastSourceKey = 0;
    // The encoder has been warmed with pictures not in the movie: the next one starts it afresh.
    bool m_keyFrameNext = false;
    // The worker's warm-up has converted its pictures: the converter and the pictures' memory are
    // the caller's from then on (under the queue's lock).
    bool m_conversionReady = false;
    std::condition_variable m_conversionWake;
    int m_pictureBytes = 0;
    libav::PacketPtr m_packet;
    std::vector<AudioTrack> m_audio;

    std::atomic<MovieSinkStatus> m_status{MovieSinkStatus::unknown};
    std::atomic<qint64> m_encodedFrames{0};

    mutable std::mutex m_queueMutex;
    std::condition_variable m_queueWake;
    std::condition_variable m_queueIdle;
    std::deque<PendingFrame> m_queue;
    bool m_workerBusy = false;
    bool m_stopping = false;
    bool m_drop = false;
    std::thread m_worker;

    // libav muxing is not thread-safe: the worker writes video, the caller audio.
    std::mutex m_muxMutex;
    libav::PacketPtr m_audioPacket;
};

LibavMovieSink::LibavMovieSink(const MovieSinkSettings& settings) : m_settings(settings)
{
    // libav reports through our own results; its encoder statistics would only fill stderr.
    av_log_set_level(AV_LOG_ERROR);
    if (settings.width < 2 || settings.height < 2 || settings.width > 8192 || settings.height > 8192 ||
        settings.width % 2 || settings.height % 2)
        fail("unsupported movie size");
    QFile::remove(settings.file);
    AVFormatContext* raw = nullptr;
    const QByteArray path = QFile::encodeName(settings.file);
    if (avformat_alloc_output_context2(&raw, nullptr, "mov", path.constData()) < 0 || !raw)
        fail("no QuickTime muxer");
    m_output.reset(raw);
    m_packet.reset(av_packet_alloc());
    m_audioPacket.reset(av_packet_alloc());
    openVideo();
    for (const MovieAudioTrackSettings& track : settings.audioTracks)
        openAudio(track);

    int code = avio_open(&m_output->pb, path.constData(), AVIO_FLAG_WRITE);
    if (code < 0)
        fail("cannot open the movie file: " + libav::errorText(code));
    // Fragments make a movie cut short by a crash playable up to its last fragment. The movie's
    // header waits for the first fragment (which a crash before it loses either way): only then
    // does the muxer know each track's first time and can write the edit list that starts the
    // sound at the picture's time 0. AAC begins with a frame of the encoder's priming (1024
    // samples before the first one given); with the header written up front that frame was laid
    // at time 0, on top of the take's first sound, and every track decoded 21 ms of priming
    // before the take's sound began: the sound trailed the picture by that much from the start.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof+delay_moov", 0);
    av_dict_set_int(&options, "frag_duration", int64_t(settings.fragmentSeconds * 1e6), 0);
    m_output->flush_packets = 1;
    code = avformat_write_header(m_output.get(), &options);
    av_dict_free(&options);
    if (code < 0) {
        m_output.reset();
        QFile::remove(settings.file);
        fail("cannot start the movie: " + libav::errorText(code));
    }
    m_status = MovieSinkStatus::writing;
    // The warm-up runs on the worker, ahead of every frame: the thread that makes the sink (the
    // recorder's, as a take's folder is made) does not wait for it.
    m_worker = std::thread([this] {
        prepareConversion();
        videoWorker();
    });
}

LibavMovieSink::~LibavMovieSink()
{
    stopWorker(false);
}

const char* x264PresetFor(int width, int height, int fps)
{
    return double(width) * height * fps <= 1920.0 * 1080.0 * 30.0 ? "superfast" : "ultrafast";
}

void LibavMovieSink::openVideo()
{
    // libx264 asks for transparent huge pages for each of its large buffers, and a 2 MB page
    // partly used counts whole: about 20 MB of a 1080p take's memory. A recording beside the
    // user's work keeps its memory small; the encoder measured no slower on small pages. The
    // setting is the process's, for good: every later buffer gets small pages as well.
    prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        fail("no libx264 encoder");
    m_videoStream = avformat_new_stream(m_output.get(), nullptr);
    m_videoEncoder.reset(avcodec_alloc_context3(codec));
    if (!m_videoStream || !m_videoEncoder)
        fail("no video stream");
    const int fps = std::clamp(m_settings.framesPerSecond, 1, 120);
    AVCodecContext* encoder = m_videoEncoder.get();
    encoder->width = m_settings.width;
    encoder->height = m_settings.height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = videoTimeBase;
    encoder->framerate = AVRational{fps, 1};
    encoder->gop_size = fps;
    encoder->max_b_frames = 0;
    encoder->bit_rate = m_settings.videoBitRate;
    encoder->rc_max_rate = m_settings.videoBitRate;
    encoder->rc_buffer_size = int(std::min<qint64>(m_settings.videoBitRate, INT32_MAX));
    encoder->color_primaries = AVCOL_PRI_BT709;
    encoder->color_trc = AVCOL_TRC_BT709;
    encoder->colorspace = AVCOL_SPC_BT709;
    encoder->color_range = AVCOL_RANGE_MPEG;
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", x264PresetFor(m_settings.width, m_settings.height, fps), 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    // Motion found to whole pixels only: x264 then keeps no half-pixel planes of its reference
    // pictures, 13.6 MB of a 1080p take's memory, and encodes a fifth faster. What the screen
    // shows moves by whole pixels (scrolling, a window dragged); a video playing in the take loses
    // about 1 dB at the same bit rate.
    av_dict_set(&options, "x264-params", "subme=0", 0);
    const int code = avcodec_open2(encoder, codec, &options);
    av_dict_free(&options);
    if (code < 0)
        fail("cannot open libx264: " + libav::errorText(code));
    avcodec_parameters_from_context(m_videoStream->codecpar, encoder);
    m_videoStream->time_base = videoTimeBase;
    m_videoStream->avg_frame_rate = AVRational{fps, 1};

    m_pictureBytes = libav::scaledPictureBytes(AV_PIX_FMT_YUV420P, m_settings.width, m_settings.height);
    m_pictures.reset(m_pictureBytes > 0 ? av_buffer_pool_init(size_t(m_pictureBytes), nullptr) : nullptr);
    if (!m_pictures)
        fail("no frame memory");
}

void LibavMovieSink::openAudio(const MovieAudioTrackSettings& settings)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        fail("no AAC encoder");
    AudioTrack track;
    track.stream = avformat_new_stream(m_output.get(), nullptr);
    track.encoder.reset(avcodec_alloc_context3(codec));
    if (!track.stream || !track.encoder)
        fail("no audio stream");
    AVCodecContext* encoder = track.encoder.get();
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = audioRate;
    av_channel_layout_default(&encoder->ch_layout, std::clamp(settings.channels, 1, 2));
    encoder->bit_rate = settings.bitRate;
    encoder->time_base = AVRational{1, audioRate};
    if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The fast coder keeps the real-time audio cheap beside the video encoder.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "aac_coder", "fast", 0);
    const int code = avcodec_open2(encoder, codec, &options);
    av_dict_free(&options);
    if (code < 0)
        fail("cannot open the AAC encoder: " + libav::errorText(code));
    avcodec_parameters_from_context(track.stream->codecpar, encoder);
    track.stream->time_base = encoder->time_base;
    track.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, encoder->ch_layout.nb_channels, encoder->frame_size * 4));
    track.frame.reset(av_frame_alloc());
    if (!track.fifo || !track.frame)
        fail("no audio memory");
    m_audio.push_back(std::move(track));
}

bool LibavMovieSink::isVideoReady() const
{
    std::lock_guard lock(m_queueMutex);
    return m_status.load() == MovieSinkStatus::writing && !m_stopping &&
           int(m_queue.size()) < std::max(1, m_settings.videoQueueDepth);
}

bool LibavMovieSink::appendVideo(const QImage& frame, double time, double)
{
    if (m_status.load() != MovieSinkStatus::writing || frame.isNull())
        return false;
    bool picturesWaiting = false;
    {
        std::unique_lock lock(m_queueMutex);
        // The worker's warm-up uses the converter and the last picture until it is done with them.
        m_conversionWake.wait(lock, [this] { return m_conversionReady || m_stopping; });
        if (m_stopping || int(m_queue.size()) >= std::max(1, m_settings.videoQueueDepth))
            return false;
        // A converted 1080p picture is 3 MB, and the queue filled up whenever the encoder fell a
        // few frames behind (its first frames, a busy moment): the pool then kept a full queue's
        // pictures to the end of the take.
        const int depth = std::max(1, m_settings.videoQueueDepth);
        const int pictures = m_settings.videoPicturesWaiting > 0 ? std::min(m_settings.videoPicturesWaiting, depth) : depth;
        picturesWaiting = std::count_if(m_queue.begin(), m_queue.end(), [](const PendingFrame& p) { return p.converted; })
                          >= pictures;
    }
    // A picture handed again (a turn of the capture with nothing new) is encoded again from the
    // planes it was converted to, and so is the newest picture when enough wait already: the
    // encoder holds its own reference to them.
    const bool again = m_lastPicture && (picturesWaiting || frame.cacheKey() == m_lastSourceKey);
    // Converted here, outside the lock: the one caller is the only one who adds to the queue, so
    // the room seen above is still there; the worker meanwhile encodes the frames before.
    libav::FramePtr picture(again ? av_frame_clone(m_lastPicture.get()) : convertVideo(frame).release());
    if (!picture) {
        markFailed();
        return false;
    }
    std::lock_guard lock(m_queueMutex);
    if (m_stopping)
        return false;
    m_queue.push_back({std::move(picture), int64_t(std::llround(time * videoTimeBase.den)), !again});
    m_queueWake.notify_one();
    return true;
}

libav::FramePtr LibavMovieSink::convertVideo(const QImage& frame)
{
    QImage image = frame;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    AVCodecContext* encoder = m_videoEncoder.get();
    // At the picture's own size only the colours change and the chroma halves: bilinear does that
    // at a fraction of bicubic's cost, with no visible difference; a picture scaled keeps bicubic.
    const bool sameSize = image.width() == encoder->width && image.height() == encoder->height;
    SwsContext* scaler = sws_getCachedContext(m_scaler.release(), image.width(), image.height(), AV_PIX_FMT_BGRA,
                                              encoder->width, encoder->height, AV_PIX_FMT_YUV420P,
                                              sameSize ? SWS_FAST_BILINEAR : SWS_BICUBIC, nullptr, nullptr, nullptr);
    m_scaler.reset(scaler);
    if (!scaler)
        return nullptr;
    // Full-range RGB to limited-range BT.709 Y'CbCr, as the stream's colour tags say.
    sws_setColorspaceDetails(scaler, sws_getCoefficients(SWS_CS_ITU709), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
    libav::FramePtr picture(av_frame_alloc());
    if (!picture)
        return nullptr;
    picture->buf[0] = av_buffer_pool_get(m_pictures.get());
    if (!picture->buf[0])
        return nullptr;
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = encoder->width;
    picture->height = encoder->height;
    if (!libav::fillScaledPicture(picture.get(), picture->buf[0]->data))
        return nullptr;
    const uint8_t* source[1] = {image.constBits()};
    const int stride[1] = {int(image.bytesPerLine())};
    sws_scale(scaler, source, stride, 0, image.height(), picture->data, picture->linesize);
    picture->color_primaries = AVCOL_PRI_BT709;
    picture->color_trc = AVCOL_TRC_BT709;
    picture->colorspace = AVCOL_SPC_BT709;
    picture->color_range = AVCOL_RANGE_MPEG;
    m_lastPicture.reset(av_frame_clone(picture.get()));
    m_lastSourceKey = frame.cacheKey();
    return picture;
}

// The converter, and the pictures a take in real time keeps in use, made before its first frame
// (the sink is made before the capture starts): at the first frames they cost a fifth of a second
// each on a busy machine (the scaler's set-up and fresh pages), while the capture waited and its
// picture stood still. Runs on the worker before it takes any frame.
void LibavMovieSink::prepareConversion()
{
    QImage blank(m_settings.width, m_settings.height, QImage::Format_RGB32);
    const auto conversionDone = [this] {
        std::lock_guard lock(m_queueMutex);
        m_conversionReady = true;
        m_conversionWake.notify_all();
    };
    if (blank.isNull()) {
        conversionDone();
        return;
    }
    blank.fill(Qt::black);
    const int depth = std::max(1, m_settings.videoQueueDepth);
    const int waiting = m_settings.videoPicturesWaiting > 0 ? std::min(m_settings.videoPicturesWaiting, depth) : depth;
    // Those waiting, the one being encoded and the last one kept for repeats.
    std::vector<libav::FramePtr> pictures;
    for (int i = 0; i < waiting + 2; ++i) {
        libav::FramePtr picture = convertVideo(blank);
        if (!picture)
            break;
        pictures.push_back(std::move(picture));
    }
    m_lastPicture.reset();
    m_lastSourceKey = 0;
    conversionDone();
    // x264 takes the memory of its pictures as its first frames come, and those took a third of a
    // second each on a busy machine, while the frames behind them filled the queue and were lost:
    // two blank pictures encoded and thrown away before the take make it take it now. The take's
    // first picture is then made a key frame of its own.
    AVCodecContext* encoder = m_videoEncoder.get();
    for (size_t i = 0; i < std::min<size_t>(2, pictures.size()); ++i) {
        pictures[i]->pts = int64_t(i) - 2;
        if (avcodec_send_frame(encoder, pictures[i].get()) < 0)
            break;
        while (avcodec_receive_packet(encoder, m_packet.get()) == 0)
            av_packet_unref(m_packet.get());
        m_keyFrameNext = true;
    }
    if (m_settings.warmedUp)
        m_settings.warmedUp();
}

void LibavMovieSink::videoWorker()
{
    for (;;) {
        PendingFrame pending;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueWake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty() || m_drop) {
                m_queue.clear();
                m_queueIdle.notify_all();
                return;
            }
            pending = std::move(m_queue.front());
            m_queue.pop_front();
            m_workerBusy = true;
        }
        const bool ok = m_status.load() == MovieSinkStatus::writing && encodeVideo(&pending);
        if (!ok)
            markFailed();
        std::lock_guard lock(m_queueMutex);
        m_workerBusy = false;
        m_queueIdle.notify_all();
    }
}

bool LibavMovieSink::encodeVideo(const PendingFrame* pending)
{
    AVCodecContext* encoder = m_videoEncoder.get();
    if (!pending)
        return sendAndWrite(encoder, m_videoStream, nullptr);
    pending->picture->pts = pending->pts;
    if (std::exchange(m_keyFrameNext, false))
        pending->picture->pict_type = AV_PICTURE_TYPE_I;
    if (!sendAndWrite(encoder, m_videoStream, pending->picture.get()))
        return false;
    ++m_encodedFrames;
    return true;
}

bool LibavMovieSink::sendAndWrite(AVCodecContext* encoder, AVStream* stream, AVFrame* frame)
{
    int code = avcodec_send_frame(encoder, frame);
    if (code < 0 && code != AVERROR_EOF)
        return false;
    AVPacket* packet = stream == m_videoStream ? m_packet.get() : m_audioPacket.get();
    for (;;) {
        code = avcodec_receive_packet(encoder, packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return false;
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        std::lock_guard lock(m_muxMutex);
        code = av_write_frame(m_output.get(), packet);
        av_packet_unref(packet);
        if (code < 0)
            return false;
    }
}

bool LibavMovieSink::isAudioReady(int track) const
{
    return track >= 0 && track < int(m_audio.size()) && m_status.load() == MovieSinkStatus::writing;
}

bool LibavMovieSink::appendAudio(int index, const AudioBuffer& buffer, double)
{
    if (!isAudioReady(index) || !buffer.format.isUsable())
        return false;
    AudioTrack& track = m_audio[size_t(index)];
    if (!track.resampler) {
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, buffer.format.channelCount);
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &track.encoder->ch_layout, AV_SAMPLE_FMT_FLTP, audioRate, &inLayout,
                                packedFormat(buffer.format.sampleType), int(std::lround(buffer.format.sampleRate)), 0,
                                nullptr) < 0 ||
            swr_init(raw) < 0) {
            swr_free(&raw);
            return false;
        }
        track.resampler.reset(raw);
        track.input = buffer.format;
    } else if (!(track.input == buffer.format)) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.bytes.constData());
    const qint64 frameBytes = buffer.format.bytesPerFrame();
    for (qint64 at = 0; at < buffer.frameLength(); at += kAudioChunkFrames) {
        const uint8_t* data[1] = {bytes + at * frameBytes};
        const int frames = int(std::min<qint64>(kAudioChunkFrames, buffer.frameLength() - at));
        if (!pushAudio(track, data, frames) || !encodeAudio(track, false)) {
            markFailed();
            return false;
        }
    }
    return true;
}

bool LibavMovieSink::pushAudio(AudioTrack& track, const uint8_t** data, int frames)
{
    const int channels = track.encoder->ch_layout.nb_channels;
    const int capacity = swr_get_out_samples(track.resampler.get(), frames) + 32;
    if (capacity <= 0)
        return true;
    std::vector<std::vector<float>> planes(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(capacity)));
    std::vector<uint8_t*> out(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        out[size_t(c)] = reinterpret_cast<uint8_t*>(planes[size_t(c)].data());
    const int converted = swr_convert(track.resampler.get(), out.data(), capacity, data, data ? frames : 0);
    if (converted < 0)
        return false;
    if (converted > 0 && av_audio_fifo_write(track.fifo.get(), reinterpret_cast<void**>(out.data()), converted) < converted)
        return false;
    return true;
}

bool LibavMovieSink::encodeAudio(AudioTrack& track, bool flush)
{
    AVCodecContext* encoder = track.encoder.get();
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    for (;;) {
        const int available = av_audio_fifo_size(track.fifo.get());
        if (available <= 0 || (available < frameSize && !flush))
            break;
        const int count = std::min(available, frameSize);
        AVFrame* frame = track.frame.get();
        av_frame_unref(frame);
        frame->nb_samples = count;
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = audioRate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0)
            return false;
        if (av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(frame->data), count) < count)
            return false;
        frame->pts = track.nextPts;
        track.nextPts += count;
        if (!sendAndWrite(encoder, track.stream, frame))
            return false;
    }
    if (flush)
        return sendAndWrite(encoder, track.stream, nullptr);
    return true;
}

void LibavMovieSink::markFailed()
{
    MovieSinkStatus expected = MovieSinkStatus::writing;
    m_status.compare_exchange_strong(expected, MovieSinkStatus::failed);
}

void LibavMovieSink::stopWorker(bool drain)
{
    {
        std::lock_guard lock(m_queueMutex);
        m_stopping = true;
        m_drop = !drain;
        m_queueWake.notify_all();
        m_conversionWake.notify_all();
    }
    if (m_worker.joinable())
        m_worker.join();
}

bool LibavMovieSink::finish()
{
    stopWorker(true);
    if (m_status.load() != MovieSinkStatus::writing)
        return false;
    bool ok = encodeVideo(nullptr);
    for (AudioTrack& track : m_audio) {
        if (track.resampler)
            ok = pushAudio(track, nullptr, 0) && ok;
        ok = encodeAudio(track, true) && ok;
    }
    {
        std::lock_guard lock(m_muxMutex);
        // The QuickTime muxer answers the size of its closing index; only a negative value fails.
        ok = av_write_trailer(m_output.get()) >= 0 && ok;
        m_output.reset();
    }
    m_status = ok ? MovieSinkStatus::completed : MovieSinkStatus::failed;
    // The encoder's frames (the most of a take's memory) are not needed once the movie is closed:
    // the mixdown that follows runs without them.
    m_videoEncoder.reset();
    libav::releaseFreedMemory();
    return ok;
}

void LibavMovieSink::cancel()
{
    stopWorker(false);
    std::lock_guard lock(m_muxMutex);
    m_output.reset();
    m_status = MovieSinkStatus::cancelled;
}

} // namespace

const char* x264Preset(int width, int height, int framesPerSecond)
{
    return x264PresetFor(width, height, std::clamp(framesPerSecond, 1, 120));
}

std::unique_ptr<MovieSink> makeLibavMovieSink(const MovieSinkSettings& settings)
{
    return std::make_unique<LibavMovieSink>(settings);
}

} // namespace vl::platform
