#include "platform/media/linux/libav_frame_reader.h"

#include "platform/media/linux/libav_scaled_picture.h"
#include "platform/media/linux/libav_support.h"
#include "platform/media/media_system.h"

#include <QFile>

#include <cmath>

namespace vl::platform {

namespace {

// A gap this large (seconds) between the last frame read and the asked time is skipped by seeking.
constexpr double seekAheadSeconds = 3.0;

class LibavFrameReader final : public FrameReader {
public:
    explicit LibavFrameReader(const QString& file)
    {
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, QFile::encodeName(file).constData(), nullptr, nullptr) < 0)
            throw MediaError(MediaError::Kind::failed, "cannot open the movie");
        m_input.reset(raw);
        if (libav::readStreamParameters(raw) < 0)
            throw MediaError(MediaError::Kind::failed, "cannot read the movie's streams");
        m_index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_index < 0)
            throw MediaError(MediaError::Kind::missingVideoTrack, "no video stream");
        m_stream = raw->streams[m_index];
        const AVCodec* codec = avcodec_find_decoder(m_stream->codecpar->codec_id);
        m_decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!m_decoder || avcodec_parameters_to_context(m_decoder.get(), m_stream->codecpar) < 0)
            throw MediaError(MediaError::Kind::failed, "no decoder");
        // A frame far into the movie is decoded from the key frame before it, each picture needing
        // the last: with two frame threads on two processors one mostly waits for the other, with
        // four a picture's rows start as soon as the rows above in its reference are done (first
        // edited frame of a 1080p30 take: 170-330 ms with two, 80-110 ms with four, same load).
        m_decoder->thread_count = 4;
        if (avcodec_open2(m_decoder.get(), codec, nullptr) < 0)
            throw MediaError(MediaError::Kind::failed, "cannot open the decoder");
        m_packet.reset(av_packet_alloc());
        learnStartTime();
        m_frame.reset(av_frame_alloc());
        m_held.reset(av_frame_alloc());
        if (m_stream->duration > 0)
            m_duration = double(m_stream->duration) * av_q2d(m_stream->time_base);
        else if (raw->duration > 0)
            m_duration = double(raw->duration) / AV_TIME_BASE;
    }

    double duration() const override { return m_duration; }
    QSize size() const override { return {m_stream->codecpar->width, m_stream->codecpar->height}; }
    double frameRate() const override
    {
        return m_stream->avg_frame_rate.den > 0 ? av_q2d(m_stream->avg_frame_rate) : 0.0;
    }
    double lastFrameTime() const override { return m_heldTime; }

    std::optional<QImage> frameAt(double seconds, QSize fit) override
    {
        if (!std::isfinite(seconds))
            return std::nullopt;
        const bool behind = m_hasHeld ? seconds < m_heldTime : m_decodedAny;
        const bool farAhead = !m_hasHeld || seconds - m_heldTime > seekAheadSeconds;
        // A first read far into the movie seeks too, rather than decode everything before it.
        if (behind || (farAhead && m_decodedAny) || farIntoAFreshStream(seconds, seekAheadSeconds))
            seek(seconds);
        if (!decodeUntil(seconds) && !m_hasHeld)
            return std::nullopt;
        return scaled(fit);
    }

    std::optional<QImage> frameNear(double seconds, double toleranceBefore, QSize fit) override
    {
        if (!std::isfinite(seconds))
            return std::nullopt;
        if (m_hasHeld && m_heldTime <= seconds && m_heldTime >= seconds - toleranceBefore)
            return scaled(fit);
        const bool behind = m_hasHeld && seconds < m_heldTime;
        const bool farAhead = !m_hasHeld || seconds - m_heldTime > toleranceBefore;
        if ((m_decodedAny && (behind || farAhead)) || farIntoAFreshStream(seconds, toleranceBefore))
            seek(seconds);
        if (!m_hasHeld) {
            // After a seek the first frame is the key frame at or before the time.
            if (!decodeFirst())
                return std::nullopt;
            if (m_heldTime >= seconds - toleranceBefore)
                return scaled(fit);
        }
        decodeUntil(seconds);
        if (!m_hasHeld)
            return std::nullopt;
        // A stream that ended before the time has nothing there; a gap between two frames (a
        // take whose screen stood still) shows the frame before it.
        if (m_heldTime < seconds - toleranceBefore && m_endOfStream && !m_pendingFrame)
            return std::nullopt;
        return scaled(fit);
    }

private:
    // Nothing decoded yet and the time lies more than `margin` after the stream's start.
    bool farIntoAFreshStream(double seconds, double margin) const { return !m_decodedAny && seconds > margin; }

    // A fragmented movie that was not probed states its start only once a packet is read, and
    // libav takes the first packet read as the start: after a seek that would be the seek's. So the
    // first packet is read here and the movie wound back to it.
    void learnStartTime()
    {
        if (m_stream->start_time != AV_NOPTS_VALUE)
            return;
        while (av_read_frame(m_input.get(), m_packet.get()) >= 0) {
            const bool ours = m_packet->stream_index == m_index;
            av_packet_unref(m_packet.get());
            if (ours)
                break;
        }
        av_seek_frame(m_input.get(), m_index, startTime(), AVSEEK_FLAG_BACKWARD);
    }

    int64_t startTime() const { return m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0; }

    // Decodes one frame into the held slot.
    bool decodeFirst()
    {
        for (;;) {
            if (m_pendingFrame) {
                av_frame_unref(m_held.get());
                av_frame_move_ref(m_held.get(), m_frame.get());
                m_heldTime = timeOf(m_held.get());
                m_hasHeld = true;
                m_pendingFrame = false;
                return true;
            }
            const int code = avcodec_receive_frame(m_decoder.get(), m_frame.get());
            if (code == 0) {
                m_pendingFrame = true;
                m_decodedAny = true;
                continue;
            }
            if (code != AVERROR(EAGAIN) || m_endOfStream || !feed())
                return false;
        }
    }

    double timeOf(const AVFrame* frame) const
    {
        const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        if (pts == AV_NOPTS_VALUE)
            return m_heldTime;
        return double(pts - startTime()) * av_q2d(m_stream->time_base);
    }

    void seek(double seconds)
    {
        const int64_t target = startTime() + int64_t(std::max(0.0, seconds) / av_q2d(m_stream->time_base));
        av_seek_frame(m_input.get(), m_index, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_decoder.get());
        m_hasHeld = false;
        m_pendingFrame = false;
        m_endOfStream = false;
    }

    // Decodes until the next frame lies after `seconds`; the held frame is the last at or before it
    // (or the first frame when every frame lies after it). Returns whether a frame is held.
    bool decodeUntil(double seconds)
    {
        for (;;) {
            if (m_pendingFrame) {
                const double t = timeOf(m_frame.get());
                if (m_hasHeld && t > seconds)
                    return true;
                av_frame_unref(m_held.get());
                av_frame_move_ref(m_held.get(), m_frame.get());
                m_heldTime = t;
                m_hasHeld = true;
                m_pendingFrame = false;
                if (t > seconds || nextFrameLiesAfter(seconds))
                    return true;
            }
            const int code = avcodec_receive_frame(m_decoder.get(), m_frame.get());
            if (code == 0) {
                m_pendingFrame = true;
                m_decodedAny = true;
                continue;
            }
            if (code == AVERROR_EOF || m_endOfStream)
                return m_hasHeld;
            if (code != AVERROR(EAGAIN))
                return m_hasHeld;
            if (!feed())
                return m_hasHeld;
        }
    }

    // The held picture's own length says the next one lies after `seconds`: it need not be
    // decoded to know that the held one is the last at or before it. Only where pictures are not
    // reordered, so that the next one decoded is the next one shown.
    bool nextFrameLiesAfter(double seconds) const
    {
        const int64_t length = m_held->pkt_duration;
        if (length <= 0 || m_decoder->has_b_frames != 0)
            return false;
        return m_heldTime + double(length) * av_q2d(m_stream->time_base) > seconds + 1e-9;
    }

    bool feed()
    {
        for (;;) {
            const int code = av_read_frame(m_input.get(), m_packet.get());
            if (code < 0) {
                m_endOfStream = true;
                avcodec_send_packet(m_decoder.get(), nullptr);
                return true;
            }
            const bool ours = m_packet->stream_index == m_index;
            if (ours)
                avcodec_send_packet(m_decoder.get(), m_packet.get());
            av_packet_unref(m_packet.get());
            if (ours)
                return true;
        }
    }

    std::optional<QImage> scaled(QSize fit)
    {
        if (!m_hasHeld)
            return std::nullopt;
        const QSize source(m_held->width, m_held->height);
        QSize target = fit.isEmpty() ? source : source.scaled(fit, Qt::KeepAspectRatio);
        target = target.expandedTo(QSize(1, 1));
        SwsContext* scaler = sws_getCachedContext(m_scaler.release(), source.width(), source.height(),
                                                  AVPixelFormat(m_held->format), target.width(), target.height(),
                                                  AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        m_scaler.reset(scaler);
        if (!scaler)
            return std::nullopt;
        const int colourspace = m_held->colorspace == AVCOL_SPC_BT470BG || m_held->colorspace == AVCOL_SPC_SMPTE170M
                                    ? SWS_CS_ITU601
                                    : SWS_CS_ITU709;
        sws_setColorspaceDetails(scaler, sws_getCoefficients(colourspace), m_held->color_range == AVCOL_RANGE_JPEG,
                                 sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
        QImage image = libav::scaledImage(target);
        if (image.isNull())
            return std::nullopt;
        uint8_t* out[1] = {image.bits()};
        const int strides[1] = {int(image.bytesPerLine())};
        sws_scale(scaler, m_held->data, m_held->linesize, 0, source.height(), out, strides);
        return image;
    }

    libav::InputPtr m_input;
    AVStream* m_stream = nullptr;
    int m_index = -1;
    libav::CodecContextPtr m_decoder;
    libav::PacketPtr m_packet;
    libav::FramePtr m_frame;
    libav::FramePtr m_held;
    libav::ScalerPtr m_scaler;
    double m_duration = 0;
    double m_heldTime = 0;
    bool m_hasHeld = false;
    bool m_pendingFrame = false;
    bool m_decodedAny = false;
    bool m_endOfStream = false;
};

} // namespace

std::unique_ptr<FrameReader> openLibavFrameReader(const QString& file)
{
    return std::make_unique<LibavFrameReader>(file);
}

} // namespace vl::platform
