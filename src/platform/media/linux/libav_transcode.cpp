#include "platform/media/linux/libav_transcode.h"

#include "platform/media/edit_transcoding.h"
#include "platform/media/linux/libav_sample_copier.h"
#include "platform/media/linux/libav_scaled_picture.h"
#include "platform/media/linux/libav_support.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

namespace vl::platform {

namespace {

[[noreturn]] void transcodeFail(const std::string& message, int code = 0)
{
    // The file system's own failures keep their errno, so a full disk can be told apart.
    if (code < 0 && (code == AVERROR(ENOSPC) || code == AVERROR(EACCES) || code == AVERROR(ENOENT) || code == AVERROR(EROFS)
                     || code == AVERROR(EIO) || code == AVERROR(EDQUOT)))
        throw MediaFileError(AVUNERROR(code), message + ": " + libav::errorText(code));
    throw MediaError(MediaError::Kind::failed, code < 0 ? message + ": " + libav::errorText(code) : message);
}

class TranscodeWriter final : public SampleCopyWriter {
public:
    TranscodeWriter(libav::OutputPtr output, QString path) : m_output(std::move(output)), m_path(std::move(path)) {}
    AVFormatContext* context() const { return m_output.get(); }
    void setFastStart(bool fastStart) { m_fastStart = fastStart; }

    bool startWriting()
    {
        const QByteArray path = QFile::encodeName(m_path);
        if (const int code = avio_open(&m_output->pb, path.constData(), AVIO_FLAG_WRITE); code < 0) {
            m_error = code;
            return false;
        }
        m_created = true;
        AVDictionary* options = nullptr;
        if (m_fastStart)
            av_dict_set(&options, "movflags", "+faststart", 0);
        const int code = avformat_write_header(m_output.get(), &options);
        av_dict_free(&options);
        if (code < 0) {
            m_error = code;
            return false;
        }
        m_writing = true;
        return true;
    }
    bool write(AVPacket* packet)
    {
        if (!m_writing.load())
            return false;
        if (const int code = av_interleaved_write_frame(m_output.get(), packet); code < 0) {
            m_error = code;
            m_writing = false;
            return false;
        }
        return true;
    }
    bool isWriting() const override { return m_writing.load(); }
    void cancelWriting() override
    {
        m_writing = false;
        abandon();
    }
    // Writes the trailer; true when the file is complete.
    bool finishWriting()
    {
        if (!m_writing.exchange(false))
            return false;
        const int code = av_write_trailer(m_output.get());
        const int closed = avio_closep(&m_output->pb);
        if (code < 0 || closed < 0) {
            m_error = code < 0 ? code : closed;
            abandon();
            return false;
        }
        return true;
    }
    void abandon()
    {
        if (m_output && m_output->pb)
            avio_closep(&m_output->pb);
        if (m_created)
            QFile::remove(m_path);
        m_created = false;
    }
    int error() const { return m_error; }

private:
    libav::OutputPtr m_output;
    QString m_path;
    std::atomic<bool> m_writing = false;
    bool m_created = false;
    bool m_fastStart = false;
    int m_error = 0;
};

// One source track's decoder. Times are seconds from `origin` (the track's own start, or the
// movie's, where tracks are laid on one clock).
class TranscodeTrackDecoder {
public:
    // `threads`: 1 decodes on the copying thread itself; 0 as many as the processors this process
    // may run on, or that many.
    TranscodeTrackDecoder(AVFormatContext* input, int stream, std::optional<double> origin, int threads = 1)
        : m_stream(stream)
    {
        const AVStream* source = input->streams[stream];
        const AVCodec* codec = avcodec_find_decoder(source->codecpar->codec_id);
        m_decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!m_decoder || avcodec_parameters_to_context(m_decoder.get(), source->codecpar) < 0)
            transcodeFail("cannot decode a track");
        m_decoder->pkt_timebase = source->time_base;
        if (threads != 1) {
            // libavcodec decodes on one thread unless asked: with frame threads the next pictures
            // are decoded while the encoder works on this one.
            m_decoder->thread_count = std::max(0, threads);
            m_decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        }
        if (avcodec_open2(m_decoder.get(), codec, nullptr) < 0)
            transcodeFail("cannot open a track's decoder");
        m_timeBase = source->time_base;
        const double start = source->start_time == AV_NOPTS_VALUE ? 0 : double(source->start_time) * av_q2d(m_timeBase);
        m_origin = origin.value_or(start);
        m_frame.reset(av_frame_alloc());
    }
    int stream() const { return m_stream; }
    AVCodecContext* context() const { return m_decoder.get(); }
    bool decode(const AVPacket* packet, const std::function<bool(const CopiedSample&)>& take)
    {
        const int sent = avcodec_send_packet(m_decoder.get(), packet);
        if (sent < 0 && sent != AVERROR_EOF)
            return false;
        for (;;) {
            const int code = avcodec_receive_frame(m_decoder.get(), m_frame.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0)
                return false;
            const int64_t stamp = m_frame->best_effort_timestamp;
            const double time = stamp == AV_NOPTS_VALUE ? NAN : double(stamp) * av_q2d(m_timeBase) - m_origin;
            const bool goOn = take(CopiedSample{m_frame.get(), time});
            av_frame_unref(m_frame.get());
            if (!goOn)
                return true;
        }
    }
    // The frame's stamp on the track's clock counted from its start (for per-picture times).
    int64_t ownStamp(const AVFrame* frame, int64_t fallback) const
    {
        if (frame->best_effort_timestamp == AV_NOPTS_VALUE)
            return fallback;
        return frame->best_effort_timestamp - int64_t(std::llround(m_origin / av_q2d(m_timeBase)));
    }
    AVRational timeBase() const { return m_timeBase; }

private:
    int m_stream;
    libav::CodecContextPtr m_decoder;
    AVRational m_timeBase{1, 1};
    double m_origin = 0;
    libav::FramePtr m_frame;
};

// A writer input: one encoder and its track in the output.
class TranscodeEncodingPair : public SampleCopyPair {
public:
    explicit TranscodeEncodingPair(TranscodeWriter& writer) : m_writer(writer) { m_packet.reset(av_packet_alloc()); }

protected:
    // Sends a frame (null: the end) and writes every packet the encoder gives back.
    bool encode(AVFrame* frame)
    {
        if (avcodec_send_frame(m_encoder.get(), frame) < 0)
            return false;
        for (;;) {
            const int code = avcodec_receive_packet(m_encoder.get(), m_packet.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0)
                return false;
            av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_out->time_base);
            m_packet->stream_index = m_out->index;
            const bool written = m_writer.write(m_packet.get());
            av_packet_unref(m_packet.get());
            if (!written)
                return false;
        }
    }
    // AAC at the settings' rate, channels and bit rate, planar float in.
    void openAacEncoder(const TranscodeAudioSettings& settings)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            transcodeFail("no AAC encoder");
        m_encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext* encoder = m_encoder.get();
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = settings.sampleRate;
        av_channel_layout_default(&encoder->ch_layout, settings.channels);
        encoder->bit_rate = settings.bitRate;
        encoder->time_base = AVRational{1, settings.sampleRate};
        AVDictionary* options = nullptr;
        av_dict_set(&options, "aac_coder", "fast", 0);
        openEncoder(codec, &options);
        av_dict_free(&options);
    }

    void openEncoder(const AVCodec* codec, AVDictionary** options)
    {
        AVFormatContext* output = m_writer.context();
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int code = avcodec_open2(m_encoder.get(), codec, options); code < 0)
            transcodeFail("the output settings cannot be written", code);
        m_out = avformat_new_stream(output, nullptr);
        if (!m_out || avcodec_parameters_from_context(m_out->codecpar, m_encoder.get()) < 0)
            transcodeFail("cannot add a track");
        m_out->time_base = m_encoder->time_base;
    }

    TranscodeWriter& m_writer;
    libav::CodecContextPtr m_encoder;
    AVStream* m_out = nullptr;
    libav::PacketPtr m_packet;
};

// A pair over one source track.
class TranscodeDecodingPair : public TranscodeEncodingPair {
public:
    TranscodeDecodingPair(AVFormatContext* input, int stream, TranscodeWriter& writer, std::optional<double> origin = {},
                          int threads = 1)
        : TranscodeEncodingPair(writer), m_source(input, stream, origin, threads), m_decoder(m_source.context())
    {
    }
    int sourceStream() const override { return m_source.stream(); }
    bool decode(const AVPacket* packet, const std::function<bool(const CopiedSample&)>& take) override
    {
        return m_source.decode(packet, take);
    }

protected:
    TranscodeTrackDecoder m_source;
    AVCodecContext* m_decoder;
};

class TranscodeVideoPair final : public TranscodeDecodingPair {
public:
    TranscodeVideoPair(AVFormatContext* input, int stream, TranscodeWriter& writer, const TranscodeVideoSettings& settings)
        // On a fixed rate the pictures are laid on the movie's clock, where the sound is.
        : TranscodeDecodingPair(input, stream, writer, settings.fixedFrameRate ? std::optional<double>(movieStart(input)) : std::nullopt,
                                settings.decoderThreads)
        , m_settings(settings)
    {
        const QSize size = settings.size;
        if (size.width() < 2 || size.height() < 2 || size.width() % 2 || size.height() % 2
            || size.width() > maximumMovieSide || size.height() > maximumMovieSide || settings.framesPerSecond < 1
            || (settings.fixedFrameRate && !(settings.duration >= 0)))
            transcodeFail("the video settings cannot be written");
        if (settings.fit == TranscodeFit::cropTopLeft
            && (m_decoder->width < size.width() || m_decoder->height < size.height()))
            transcodeFail("the picture is smaller than the cut");
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            transcodeFail("no libx264 encoder");
        m_encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext* encoder = m_encoder.get();
        encoder->width = size.width();
        encoder->height = size.height();
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        // Without a fixed rate the source's own clock: frames keep their times, however irregular.
        encoder->time_base = settings.fixedFrameRate ? AVRational{1, settings.framesPerSecond} : m_source.timeBase();
        encoder->framerate = AVRational{settings.framesPerSecond, 1};
        encoder->gop_size = settings.keyFrameInterval > 0 ? settings.keyFrameInterval : settings.framesPerSecond;
        encoder->bit_rate = settings.bitRate;
        encoder->color_primaries = AVCOL_PRI_BT709;
        encoder->color_trc = AVCOL_TRC_BT709;
        encoder->colorspace = AVCOL_SPC_BT709;
        encoder->color_range = AVCOL_RANGE_MPEG;
        encoder->thread_count = std::max(0, settings.threads);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", settings.preset.toLatin1().constData(), 0);
        if (!settings.profile.isEmpty()) {
            av_dict_set(&options, "profile", settings.profile.toLatin1().constData(), 0);
            // CABAC is what the main and high profiles are for.
            av_dict_set(&options, "coder", "cabac", 0);
        }
        if (!settings.bFrames)
            encoder->max_b_frames = 0;
        if (settings.streaming) {
            encoder->max_b_frames = 0;
            encoder->rc_max_rate = settings.bitRate;
            encoder->rc_buffer_size = int(std::min<qint64>(settings.bitRate, INT32_MAX));
            // No look-ahead queue: the copy streams and its memory stays flat.
            av_dict_set(&options, "rc-lookahead", "0", 0);
            av_dict_set(&options, "sync-lookahead", "0", 0);
        }
        openEncoder(codec, &options);
        av_dict_free(&options);
        m_out->avg_frame_rate = encoder->framerate;
        if (settings.fixedFrameRate) {
            m_out->r_frame_rate = encoder->framerate;
            m_slots = std::max<int64_t>(1, int64_t(std::ceil(settings.duration * settings.framesPerSecond - 1e-6)));
            m_held.reset(av_frame_alloc());
        }
        m_picture.reset(av_frame_alloc());
        m_picture->format = AV_PIX_FMT_YUV420P;
        m_picture->width = size.width();
        m_picture->height = size.height();
        m_picture->color_primaries = AVCOL_PRI_BT709;
        m_picture->color_trc = AVCOL_TRC_BT709;
        m_picture->colorspace = AVCOL_SPC_BT709;
        m_picture->color_range = AVCOL_RANGE_MPEG;
        if (!libav::allocateScaledPicture(m_picture.get()))
            transcodeFail("no frame memory");
    }

    bool append(const CopiedSample& sample) override
    {
        if (m_settings.fixedFrameRate)
            return appendOnSlots(sample);
        const AVFrame* frame = sample.frame;
        const int64_t pts = m_source.ownStamp(frame, m_lastPts + 1);
        // A picture stamped at or before the last one adds nothing the movie can show.
        if (pts <= m_lastPts)
            return true;
        if (!convert(frame, sample.time))
            return false;
        m_picture->pts = pts;
        m_lastPts = pts;
        return encode(m_picture.get());
    }
    bool markFinished() override
    {
        // The last picture fills the slots up to the movie's end.
        if (m_settings.fixedFrameRate && m_hasHeld && !writeHeldBefore(INFINITY))
            return false;
        return encode(nullptr);
    }

private:
    static double movieStart(const AVFormatContext* input)
    {
        return input->start_time == AV_NOPTS_VALUE ? 0.0 : double(input->start_time) / AV_TIME_BASE;
    }

    // Holds each picture until the next one's time says which slots it shows.
    bool appendOnSlots(const CopiedSample& sample)
    {
        const double time = std::isfinite(sample.time) ? sample.time : m_heldTime;
        if (m_hasHeld && time > m_heldTime && !writeHeldBefore(time))
            return false;
        av_frame_unref(m_held.get());
        if (av_frame_ref(m_held.get(), sample.frame) < 0)
            return false;
        m_hasHeld = true;
        m_heldTime = std::max(time, m_heldTime);
        m_heldConverted = false;
        return true;
    }

    // Writes the held picture into every slot before `time` (the next picture's time); the first
    // picture also stands for the slots before it.
    bool writeHeldBefore(double time)
    {
        const double limit = time * m_settings.framesPerSecond - 1e-6;
        while (m_nextSlot < m_slots && double(m_nextSlot) < limit) {
            if (!m_heldConverted) {
                if (!prepareHeld())
                    return false;
                m_heldConverted = true;
            }
            if (m_passThrough) {
                // The decoded picture itself: nothing is copied.
                libav::FramePtr copy(av_frame_clone(m_held.get()));
                if (!copy)
                    return false;
                copy->pict_type = AV_PICTURE_TYPE_NONE;
                copy->pts = m_nextSlot;
                if (!encode(copy.get()))
                    return false;
            } else {
                m_picture->pts = m_nextSlot;
                if (!encode(m_picture.get()))
                    return false;
            }
            ++m_nextSlot;
        }
        return true;
    }

    bool prepareHeld()
    {
        const AVFrame* frame = m_held.get();
        m_passThrough = !m_settings.composition && frame->format == AV_PIX_FMT_YUV420P && frame->width == m_picture->width
                        && frame->height == m_picture->height;
        return m_passThrough || convert(frame, m_heldTime);
    }

    // The source picture into m_picture at the output size.
    bool convert(const AVFrame* frame, double time)
    {
        if (!libav::makeScaledPictureWritable(m_picture.get()))
            return false;
        if (m_settings.composition) {
            QImage source = libav::scaledImage(QSize(frame->width, frame->height), QImage::Format_ARGB32);
            if (source.isNull())
                return false;
            m_toBgra.reset(sws_getCachedContext(m_toBgra.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                                frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                                nullptr));
            if (!m_toBgra)
                return false;
            setSourceColours(m_toBgra.get(), frame, 1);
            uint8_t* planes[4] = {source.bits(), nullptr, nullptr, nullptr};
            int strides[4] = {int(source.bytesPerLine()), 0, 0, 0};
            sws_scale(m_toBgra.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
            QImage edited = m_settings.composition(source, time);
            if (edited.isNull())
                return false;
            if (edited.format() != QImage::Format_ARGB32 && edited.format() != QImage::Format_RGB32)
                edited = edited.convertToFormat(QImage::Format_ARGB32);
            m_toYuv.reset(sws_getCachedContext(m_toYuv.release(), edited.width(), edited.height(), AV_PIX_FMT_BGRA,
                                               m_picture->width, m_picture->height, AV_PIX_FMT_YUV420P, scalerFlags(),
                                               nullptr, nullptr, nullptr));
            if (!m_toYuv)
                return false;
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(m_toYuv.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
            const uint8_t* from[4] = {edited.constBits(), nullptr, nullptr, nullptr};
            const int fromStrides[4] = {int(edited.bytesPerLine()), 0, 0, 0};
            sws_scale(m_toYuv.get(), from, fromStrides, 0, edited.height(), m_picture->data, m_picture->linesize);
            return true;
        }
        // A cut takes the output's size from the top left corner: the scaler sees only that part.
        const bool cut = m_settings.fit == TranscodeFit::cropTopLeft;
        const int width = cut ? std::min(frame->width, m_picture->width) : frame->width;
        const int height = cut ? std::min(frame->height, m_picture->height) : frame->height;
        // Scaled on threads of its own: a 4K picture brought down with lanczos costs as much as its
        // encoding, which would otherwise wait for it on one core.
        SwsContext* scaler = m_scaler.get(width, height, AVPixelFormat(frame->format), m_picture->width,
                                          m_picture->height, AV_PIX_FMT_YUV420P, scalerFlags());
        if (!scaler)
            return false;
        setSourceColours(scaler, frame, 0);
        // The cut is the source picture's top left: the same planes, narrower.
        if (av_frame_ref(m_cut.get(), frame) < 0)
            return false;
        m_cut->width = width;
        m_cut->height = height;
        const bool scaled = m_scaler.scale(m_picture.get(), m_cut.get());
        av_frame_unref(m_cut.get());
        return scaled;
    }

    int scalerFlags() const
    {
        switch (m_settings.fit) {
        case TranscodeFit::lanczos: return SWS_LANCZOS;
        case TranscodeFit::cropTopLeft: return SWS_POINT;
        case TranscodeFit::stretch: break;
        }
        return SWS_BILINEAR;
    }

    // The source's matrix and range in, BT.709 limited range (or full-range RGB) out. A picture
    // that does not say is read as players read it: BT.709 from 720 lines up, BT.601 below.
    static void setSourceColours(SwsContext* scaler, const AVFrame* frame, int fullRangeOut)
    {
        const bool bt709 = frame->colorspace == AVCOL_SPC_BT709
                           || (frame->colorspace == AVCOL_SPC_UNSPECIFIED && frame->height >= 720);
        const int matrix = bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        sws_setColorspaceDetails(scaler, sws_getCoefficients(matrix), frame->color_range == AVCOL_RANGE_JPEG,
                                 sws_getCoefficients(SWS_CS_ITU709), fullRangeOut, 0, 1 << 16, 1 << 16);
    }

    TranscodeVideoSettings m_settings;
    libav::FramePtr m_picture;
    libav::ScalerPtr m_toBgra;
    libav::ScalerPtr m_toYuv;
    libav::ThreadedScaler m_scaler;
    libav::FramePtr m_cut{av_frame_alloc()};
    int64_t m_lastPts = -1;
    // On a fixed rate: the picture waiting for its slots, and the next slot.
    libav::FramePtr m_held;
    bool m_hasHeld = false;
    bool m_heldConverted = false;
    bool m_passThrough = false;
    double m_heldTime = -INFINITY;
    int64_t m_slots = 0;
    int64_t m_nextSlot = 0;
};

class TranscodeAudioPair final : public TranscodeDecodingPair {
public:
    TranscodeAudioPair(AVFormatContext* input, int stream, TranscodeWriter& writer, const TranscodeAudioSettings& settings)
        : TranscodeDecodingPair(input, stream, writer)
    {
        if ((settings.channels != 1 && settings.channels != 2) || settings.sampleRate < 8000 || settings.sampleRate > 192000
            || settings.bitRate <= 0)
            transcodeFail("the audio settings cannot be written");
        openAacEncoder(settings);
        AVCodecContext* encoder = m_encoder.get();
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &encoder->ch_layout, AV_SAMPLE_FMT_FLTP, settings.sampleRate, &m_decoder->ch_layout,
                                m_decoder->sample_fmt, m_decoder->sample_rate, 0, nullptr)
                < 0
            || swr_init(raw) < 0) {
            swr_free(&raw);
            transcodeFail("cannot resample a track");
        }
        m_resampler.reset(raw);
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, 4096));
        m_chunk.reset(av_frame_alloc());
    }

    bool append(const CopiedSample& sample) override
    {
        if (m_nextPts < 0)
            m_nextPts = std::isfinite(sample.time) ? std::max<int64_t>(0, std::llround(sample.time * m_encoder->sample_rate)) : 0;
        return resample(sample.frame) && drain(false);
    }
    bool markFinished() override
    {
        if (m_nextPts < 0)
            m_nextPts = 0;
        return resample(nullptr) && drain(true) && encode(nullptr);
    }

private:
    bool resample(const AVFrame* frame)
    {
        const int inFrames = frame ? frame->nb_samples : 0;
        const int capacity = swr_get_out_samples(m_resampler.get(), inFrames) + 64;
        if (capacity <= 0)
            return true;
        uint8_t** planes = nullptr;
        if (av_samples_alloc_array_and_samples(&planes, nullptr, m_encoder->ch_layout.nb_channels, capacity,
                                               AV_SAMPLE_FMT_FLTP, 0)
            < 0)
            return false;
        const int converted = swr_convert(m_resampler.get(), planes, capacity,
                                          frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inFrames);
        bool ok = converted >= 0;
        if (converted > 0)
            ok = av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(planes), converted) == converted;
        av_freep(&planes[0]);
        av_freep(&planes);
        return ok;
    }
    // Encodes whole encoder frames; at the end also the shorter last one.
    bool drain(bool atEnd)
    {
        const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
        for (;;) {
            const int available = av_audio_fifo_size(m_fifo.get());
            if (available == 0 || (available < frameSize && !atEnd))
                return true;
            const int count = std::min(available, frameSize);
            av_frame_unref(m_chunk.get());
            m_chunk->nb_samples = count;
            m_chunk->format = AV_SAMPLE_FMT_FLTP;
            m_chunk->sample_rate = m_encoder->sample_rate;
            av_channel_layout_copy(&m_chunk->ch_layout, &m_encoder->ch_layout);
            if (av_frame_get_buffer(m_chunk.get(), 0) < 0)
                return false;
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_chunk->data), count) != count)
                return false;
            m_chunk->pts = m_nextPts;
            m_nextPts += count;
            if (!encode(m_chunk.get()))
                return false;
        }
    }

    libav::ResamplerPtr m_resampler;
    libav::FifoPtr m_fifo;
    libav::FramePtr m_chunk;
    int64_t m_nextPts = -1;
};

// Several audio tracks summed into one: each is decoded and converted on its own, queued at its
// place on the movie's clock, and the queues are added up as far as every track has reached.
class TranscodeMixPair final : public TranscodeEncodingPair {
public:
    TranscodeMixPair(AVFormatContext* input, const std::vector<int>& streams, TranscodeWriter& writer,
                     const TranscodeAudioSettings& settings)
        : TranscodeEncodingPair(writer)
    {
        if (streams.empty() || (settings.channels != 1 && settings.channels != 2) || settings.sampleRate < 8000
            || settings.sampleRate > 192000 || settings.bitRate <= 0)
            transcodeFail("the audio settings cannot be written");
        openAacEncoder(settings);
        AVCodecContext* encoder = m_encoder.get();
        m_channels = settings.channels;
        m_frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
        // Every track on the movie's clock, so that they line up with each other and the picture.
        const double origin = input->start_time == AV_NOPTS_VALUE ? 0.0 : double(input->start_time) / AV_TIME_BASE;
        for (int stream : streams) {
            auto track = std::make_unique<Track>(input, stream, origin);
            AVCodecContext* decoder = track->decoder.context();
            SwrContext* raw = nullptr;
            if (swr_alloc_set_opts2(&raw, &encoder->ch_layout, AV_SAMPLE_FMT_FLTP, settings.sampleRate, &decoder->ch_layout,
                                    decoder->sample_fmt, decoder->sample_rate, 0, nullptr)
                < 0) {
                swr_free(&raw);
                transcodeFail("cannot resample a track");
            }
            // A mono voice is heard whole on both sides, not 3 dB down as the default upmix has it.
            if (decoder->ch_layout.nb_channels == 1 && settings.channels == 2) {
                const double both[2] = {1.0, 1.0};
                swr_set_matrix(raw, both, 1);
            }
            if (swr_init(raw) < 0) {
                swr_free(&raw);
                transcodeFail("cannot resample a track");
            }
            track->resampler.reset(raw);
            track->queue.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, 4096));
            if (!track->queue)
                transcodeFail("no sound memory");
            m_tracks.push_back(std::move(track));
        }
        m_chunk.reset(av_frame_alloc());
    }

    int sourceStream() const override { return m_tracks.front()->decoder.stream(); }
    bool takesStream(int stream) const override { return trackOf(stream) >= 0; }
    bool decode(const AVPacket* packet, const std::function<bool(const CopiedSample&)>& take) override
    {
        if (packet) {
            m_current = trackOf(packet->stream_index);
            return m_current < 0 || m_tracks[size_t(m_current)]->decoder.decode(packet, take);
        }
        // The end: every track's decoder gives up what it holds.
        for (size_t i = 0; i < m_tracks.size(); ++i) {
            m_current = int(i);
            if (!m_tracks[i]->decoder.decode(nullptr, take))
                return false;
        }
        return true;
    }
    bool append(const CopiedSample& sample) override
    {
        if (m_current < 0)
            return true;
        return place(*m_tracks[size_t(m_current)], sample.frame, sample.time) && mix(false);
    }
    bool markFinished() override
    {
        for (auto& track : m_tracks)
            if (!place(*track, nullptr, NAN))
                return false;
        return mix(true) && encode(nullptr);
    }

private:
    struct Track {
        Track(AVFormatContext* input, int stream, double origin) : decoder(input, stream, origin) {}
        TranscodeTrackDecoder decoder;
        libav::ResamplerPtr resampler;
        libav::FifoPtr queue;
        // The output sample just past the queue's end (its start is m_mixed).
        int64_t end = 0;
        bool started = false;
    };

    int trackOf(int stream) const
    {
        for (size_t i = 0; i < m_tracks.size(); ++i)
            if (m_tracks[i]->decoder.stream() == stream)
                return int(i);
        return -1;
    }

    void pad(Track& track, int64_t count)
    {
        if (count <= 0)
            return;
        std::vector<float> zeros(size_t(std::min<int64_t>(count, 8192)), 0.0f);
        while (count > 0) {
            const int n = int(std::min<int64_t>(count, int64_t(zeros.size())));
            void* planes[2] = {zeros.data(), zeros.data()};
            av_audio_fifo_write(track.queue.get(), planes, n);
            track.end += n;
            count -= n;
        }
    }

    // Converts a decoded frame (null: what the converter still holds) and queues it at its time:
    // a gap longer than an encoder frame becomes silence, and what lies before the queue's end
    // (already mixed, or given up as silence) is dropped.
    bool place(Track& track, const AVFrame* frame, double time)
    {
        const int inFrames = frame ? frame->nb_samples : 0;
        const int capacity = swr_get_out_samples(track.resampler.get(), inFrames) + 64;
        if (capacity <= 0)
            return true;
        uint8_t** planes = nullptr;
        if (av_samples_alloc_array_and_samples(&planes, nullptr, m_channels, capacity, AV_SAMPLE_FMT_FLTP, 0) < 0)
            return false;
        const int converted = swr_convert(track.resampler.get(), planes, capacity,
                                          frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inFrames);
        bool ok = converted >= 0;
        if (converted > 0) {
            int64_t start = track.end;
            if (frame && std::isfinite(time)) {
                const int64_t stated = std::llround(time * m_encoder->sample_rate);
                if (!track.started || stated > track.end + m_frameSize || stated < track.end - m_frameSize)
                    start = stated;
            }
            track.started = true;
            pad(track, start - track.end);
            const int skip = int(std::clamp<int64_t>(track.end - start, 0, converted));
            if (skip < converted) {
                void* shifted[2] = {reinterpret_cast<float*>(planes[0]) + skip,
                                    reinterpret_cast<float*>(planes[m_channels > 1 ? 1 : 0]) + skip};
                ok = av_audio_fifo_write(track.queue.get(), shifted, converted - skip) == converted - skip;
                track.end += converted - skip;
            }
        }
        av_freep(&planes[0]);
        av_freep(&planes);
        return ok;
    }

    // Sums whole encoder frames as far as every track has reached; at the end also the rest, the
    // shorter tracks filled with silence.
    bool mix(bool atEnd)
    {
        int64_t lead = m_mixed;
        for (const auto& track : m_tracks)
            lead = std::max(lead, track->end);
        // A track that has given nothing for two seconds behind the others (the file interleaves
        // its tracks closer than that) is silent there; waiting for it would hold the others.
        const int64_t patience = 2 * int64_t(m_encoder->sample_rate);
        int64_t reached = lead;
        for (auto& track : m_tracks) {
            if (atEnd || track->end < lead - patience)
                pad(*track, (atEnd ? lead : lead - patience) - track->end);
            reached = std::min(reached, track->end);
        }
        const float share = 1.0f / float(m_tracks.size());
        std::vector<float> left(static_cast<size_t>(m_frameSize));
        std::vector<float> right(static_cast<size_t>(m_frameSize));
        while (reached - m_mixed >= m_frameSize || (atEnd && reached > m_mixed)) {
            const int count = int(std::min<int64_t>(reached - m_mixed, m_frameSize));
            av_frame_unref(m_chunk.get());
            m_chunk->nb_samples = count;
            m_chunk->format = AV_SAMPLE_FMT_FLTP;
            m_chunk->sample_rate = m_encoder->sample_rate;
            av_channel_layout_copy(&m_chunk->ch_layout, &m_encoder->ch_layout);
            if (av_frame_get_buffer(m_chunk.get(), 0) < 0)
                return false;
            av_samples_set_silence(m_chunk->data, 0, count, m_channels, AV_SAMPLE_FMT_FLTP);
            for (auto& track : m_tracks) {
                void* into[2] = {left.data(), right.data()};
                if (av_audio_fifo_read(track->queue.get(), into, count) != count)
                    return false;
                for (int c = 0; c < m_channels; ++c) {
                    auto* out = reinterpret_cast<float*>(m_chunk->data[c]);
                    const float* in = c == 0 ? left.data() : right.data();
                    for (int i = 0; i < count; ++i)
                        out[i] += in[i] * share;
                }
            }
            m_chunk->pts = m_mixed;
            m_mixed += count;
            if (!encode(m_chunk.get()))
                return false;
        }
        return true;
    }

    std::vector<std::unique_ptr<Track>> m_tracks;
    int m_current = -1;
    int m_channels = 2;
    int m_frameSize = 1024;
    int64_t m_mixed = 0;
    libav::FramePtr m_chunk;
};

int transcodeStreamIndex(AVFormatContext* input, AVMediaType type, int track)
{
    int seen = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type != type)
            continue;
        if (seen++ == track)
            return int(i);
    }
    return -1;
}

} // namespace

struct LibavTranscode::State {
    libav::InputPtr input;
    std::shared_ptr<LibavFileReader> reader;
    std::shared_ptr<TranscodeWriter> writer;
    std::vector<std::shared_ptr<SampleCopyPair>> pairs;
    double duration = 0;
    QString label;
    std::function<bool()> isCancelled;
    std::function<void(double)> progress;
    std::mutex lock;
    double lastReported = -1.0;
    bool ran = false;
};

LibavTranscode::LibavTranscode(const QString& source, const QString& destination, double duration, QString label,
                               std::function<bool()> isCancelled, std::function<void(double)> progress)
    : m_state(std::make_shared<State>())
{
    State& state = *m_state;
    state.duration = duration;
    state.label = std::move(label);
    state.isCancelled = std::move(isCancelled);
    state.progress = std::move(progress);
    AVFormatContext* raw = nullptr;
    if (const int code = avformat_open_input(&raw, QFile::encodeName(source).constData(), nullptr, nullptr); code < 0)
        transcodeFail("cannot open the movie", code);
    state.input.reset(raw);
    if (const int code = avformat_find_stream_info(raw, nullptr); code < 0)
        transcodeFail("cannot read the movie's tracks", code);
    state.reader = std::make_shared<LibavFileReader>(raw);
    const QByteArray path = QFile::encodeName(destination);
    AVFormatContext* out = nullptr;
    // The container follows the destination's extension; QuickTime when it names none libav knows.
    if (avformat_alloc_output_context2(&out, nullptr, nullptr, path.constData()) < 0 || !out) {
        if (const int code = avformat_alloc_output_context2(&out, nullptr, "mov", path.constData()); code < 0 || !out)
            transcodeFail("cannot make the movie", code);
    }
    state.writer = std::make_shared<TranscodeWriter>(libav::OutputPtr(out), destination);
}

LibavTranscode::~LibavTranscode() = default;

void LibavTranscode::addVideoPair(int track, const TranscodeVideoSettings& settings)
{
    const int stream = transcodeStreamIndex(m_state->input.get(), AVMEDIA_TYPE_VIDEO, track);
    if (stream < 0)
        transcodeFail("no such video track");
    m_state->pairs.push_back(std::make_shared<TranscodeVideoPair>(m_state->input.get(), stream, *m_state->writer, settings));
}

void LibavTranscode::addAudioPair(int track, const TranscodeAudioSettings& settings)
{
    const int stream = transcodeStreamIndex(m_state->input.get(), AVMEDIA_TYPE_AUDIO, track);
    if (stream < 0)
        transcodeFail("no such audio track");
    m_state->pairs.push_back(std::make_shared<TranscodeAudioPair>(m_state->input.get(), stream, *m_state->writer, settings));
}

void LibavTranscode::addMixedAudioPair(const QList<int>& tracks, const TranscodeAudioSettings& settings)
{
    std::vector<int> streams;
    for (int track : tracks) {
        const int stream = transcodeStreamIndex(m_state->input.get(), AVMEDIA_TYPE_AUDIO, track);
        if (stream < 0)
            transcodeFail("no such audio track");
        streams.push_back(stream);
    }
    m_state->pairs.push_back(std::make_shared<TranscodeMixPair>(m_state->input.get(), streams, *m_state->writer, settings));
}

void LibavTranscode::setFastStart(bool fastStart)
{
    m_state->writer->setFastStart(fastStart);
}

int LibavTranscode::audioTrackCount() const
{
    const AVFormatContext* input = m_state->input.get();
    int count = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++count;
    return count;
}

void LibavTranscode::run()
{
    State& state = *m_state;
    if (std::exchange(state.ran, true))
        transcodeFail("a transcode runs once");
    // The writer starts first; when it cannot, the source is left untouched.
    if (!state.writer->startWriting()) {
        state.writer->abandon();
        transcodeFail("cannot start writing", state.writer->error());
    }
    // Packets not taken by any pair are skipped by the reader itself.
    for (unsigned i = 0; i < state.input->nb_streams; ++i) {
        const bool used = std::any_of(state.pairs.begin(), state.pairs.end(),
                                      [i](const auto& pair) { return pair->takesStream(int(i)); });
        state.input->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }

    const auto cancelled = [&state] { return state.isCancelled && state.isCancelled(); };
    LibavSampleCopier copier(state.reader, state.writer, state.pairs, state.label, cancelled);
    const auto observe = [&state](int pair, const CopiedSample& sample) {
        if (pair != 0 || !(state.duration > 0) || !std::isfinite(sample.time))
            return;
        const double fraction = std::clamp(sample.time / state.duration, 0.0, 1.0);
        {
            std::lock_guard lock(state.lock);
            if (fraction < state.lastReported + 0.01)
                return;
            state.lastReported = fraction;
        }
        if (state.progress)
            state.progress(fraction);
    };
    copier.start(observe, {});
    copier.wait();

    if (cancelled()) {
        if (state.writer->isWriting())
            state.writer->cancelWriting();
        state.writer->abandon();
        throw MediaError(MediaError::Kind::cancelled, "cancelled");
    }
    if (!copier.stopping() && !state.reader->failed()) {
        if (state.writer->finishWriting())
            return;
        transcodeFail("cannot finish the movie", state.writer->error());
    }
    if (state.writer->isWriting())
        state.writer->cancelWriting();
    state.writer->abandon();
    if (state.writer->error() < 0)
        transcodeFail("cannot write the movie", state.writer->error());
    if (state.reader->error() < 0)
        transcodeFail("cannot read the movie", state.reader->error());
    transcodeFail("the copy stopped");
}

} // namespace vl::platform
