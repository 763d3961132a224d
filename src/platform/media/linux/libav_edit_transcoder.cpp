#include "platform/media/linux/libav_edit_transcoder.h"

#include "platform/media/linux/libav_scaled_picture.h"
#include "platform/media/linux/libav_support.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include <QFile>
#include <QTransform>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace vl::platform {

namespace {

[[noreturn]] void editFail(const std::string& message, int code = 0)
{
    // libav reports a system error as AVERROR(errno): keep it, so that a full disk is told apart.
    if (code < 0 && code > -4096 && code != AVERROR_EOF)
        throw MediaFileError(-code, message + ": " + libav::errorText(code));
    throw MediaError(MediaError::Kind::failed, code ? message + ": " + libav::errorText(code) : message);
}

enum class Probing { full, forDecoding };

// `forDecoding` skips probing where the header says enough to decode (see readStreamParameters);
// describing a movie and deciding on a copy of its video read what only probing finds.
libav::InputPtr openEditInput(const QString& file, Probing probing = Probing::full)
{
    AVFormatContext* raw = nullptr;
    const int code = avformat_open_input(&raw, QFile::encodeName(file).constData(), nullptr, nullptr);
    if (code < 0)
        editFail("cannot open the movie", code);
    libav::InputPtr input(raw);
    const int info = probing == Probing::full ? avformat_find_stream_info(input.get(), nullptr)
                                              : libav::readStreamParameters(input.get());
    if (info < 0)
        editFail("cannot read the movie", info);
    return input;
}

int firstStream(AVFormatContext* input, AVMediaType type)
{
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == type)
            return int(i);
    return -1;
}

QList<int> audioStreams(AVFormatContext* input)
{
    QList<int> streams;
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            streams.append(int(i));
    return streams;
}

double seconds(int64_t value, AVRational base)
{
    return value == AV_NOPTS_VALUE ? std::numeric_limits<double>::quiet_NaN() : double(value) * av_q2d(base);
}

libav::CodecContextPtr openDecoder(AVStream* stream, int threads)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        editFail("no decoder");
    libav::CodecContextPtr decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    decoder->thread_count = threads;
    decoder->pkt_timebase = stream->time_base;
    if (const int code = avcodec_open2(decoder.get(), codec, nullptr); code < 0)
        editFail("cannot open the decoder", code);
    return decoder;
}

void checkSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        throw MediaError(MediaError::Kind::missingVideoTrack, "no picture size");
    if (width > maximumMovieSide || height > maximumMovieSide)
        throw MediaError(MediaError::Kind::unusable, "picture larger than 16384 pixels on a side");
}

// Frames of one stream of one input, decoded in order.
class StreamDecoder {
public:
    StreamDecoder(const QString& file, AVMediaType type, int audioIndex, int threads)
        : m_input(openEditInput(file, Probing::forDecoding))
    {
        if (type == AVMEDIA_TYPE_VIDEO) {
            m_stream = firstStream(m_input.get(), type);
        } else {
            const auto streams = audioStreams(m_input.get());
            m_stream = audioIndex < streams.size() ? streams[audioIndex] : -1;
        }
        if (m_stream < 0)
            throw MediaError(MediaError::Kind::missingVideoTrack, "no such track");
        for (unsigned i = 0; i < m_input->nb_streams; ++i)
            m_input->streams[i]->discard = int(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        m_decoder = openDecoder(m_input->streams[m_stream], threads);
        m_packet.reset(av_packet_alloc());
    }

    AVStream* stream() const { return m_input->streams[m_stream]; }
    AVCodecContext* decoder() const { return m_decoder.get(); }

    // The next frame into `frame`; false at the end.
    bool next(AVFrame* frame)
    {
        for (;;) {
            const int received = avcodec_receive_frame(m_decoder.get(), frame);
            if (received == 0)
                return true;
            if (received == AVERROR_EOF)
                return false;
            if (received != AVERROR(EAGAIN))
                editFail("cannot decode", received);
            if (m_flushed)
                return false;
            const int read = av_read_frame(m_input.get(), m_packet.get());
            if (read < 0) {
                avcodec_send_packet(m_decoder.get(), nullptr);
                m_flushed = true;
                continue;
            }
            if (m_packet->stream_index == m_stream) {
                const int sent = avcodec_send_packet(m_decoder.get(), m_packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                    editFail("cannot decode", sent);
            }
            av_packet_unref(m_packet.get());
        }
    }

    void seek(double time)
    {
        const auto target = int64_t(std::floor(time / av_q2d(stream()->time_base)));
        av_seek_frame(m_input.get(), m_stream, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(m_decoder.get());
        m_flushed = false;
    }

    // The time of the last key frame at or before `time` that the movie's index knows of.
    std::optional<double> keyFrameAtOrBefore(double time) const
    {
        AVStream* video = stream();
        const auto target = int64_t(std::floor(time / av_q2d(video->time_base)));
        const int index = av_index_search_timestamp(video, target, AVSEEK_FLAG_BACKWARD);
        if (index < 0)
            return std::nullopt;
        const AVIndexEntry* entry = avformat_index_get_entry(video, index);
        if (!entry || !(entry->flags & AVINDEX_KEYFRAME))
            return std::nullopt;
        return seconds(entry->timestamp, video->time_base);
    }

    double frameTime(const AVFrame* frame) const
    {
        const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        return seconds(pts, stream()->time_base);
    }

private:
    libav::InputPtr m_input;
    int m_stream = -1;
    libav::CodecContextPtr m_decoder;
    libav::PacketPtr m_packet;
    bool m_flushed = false;
};

// `reuse` is written into when nothing else holds it and it has the size.
QImage toImage(const AVFrame* frame, libav::ScalerPtr& scaler, QSize size, QImage reuse = {})
{
    scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                      size.width(), size.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                      nullptr));
    if (!scaler)
        editFail("cannot convert the picture");
    // The matrix the picture was made with (BT.709 unless it says BT.601) into full-range RGB: the
    // export converts back with BT.709, so an untouched pixel keeps its colour.
    const bool sd = frame->colorspace == AVCOL_SPC_BT470BG || frame->colorspace == AVCOL_SPC_SMPTE170M;
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(sd ? SWS_CS_ITU601 : SWS_CS_ITU709),
                             frame->color_range == AVCOL_RANGE_JPEG, sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16,
                             1 << 16);
    QImage image = libav::isScaledImage(reuse, size) ? std::move(reuse) : libav::scaledImage(size);
    if (image.isNull())
        editFail("no frame memory");
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}

double rotationOf(AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double rotation = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    return std::isfinite(rotation) ? rotation : 0;
}

// One output stream with its encoder.
struct OutputTrack {
    AVStream* stream = nullptr;
    libav::CodecContextPtr encoder;
    double nextTime = 0;
    bool finished = false;
};

void writePackets(AVFormatContext* output, OutputTrack& track)
{
    libav::PacketPtr packet(av_packet_alloc());
    for (;;) {
        const int code = avcodec_receive_packet(track.encoder.get(), packet.get());
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
            return;
        if (code < 0)
            editFail("cannot encode", code);
        av_packet_rescale_ts(packet.get(), track.encoder->time_base, track.stream->time_base);
        packet->stream_index = track.stream->index;
        if (const int written = av_interleaved_write_frame(output, packet.get()); written < 0)
            editFail("cannot write the movie", written);
    }
}

void encode(AVFormatContext* output, OutputTrack& track, const AVFrame* frame)
{
    if (const int code = avcodec_send_frame(track.encoder.get(), frame); code < 0 && code != AVERROR_EOF)
        editFail("cannot encode", code);
    writePackets(output, track);
}

double keptSeconds(const QList<std::pair<double, double>>& kept)
{
    double total = 0;
    for (const auto& [s, e] : kept)
        total += e - s;
    return total;
}

// The video track of the edited timeline, one step at a time.
class VideoOutput {
public:
    virtual ~VideoOutput() = default;
    virtual void step() = 0;
    // 0...1 of the edited timeline written.
    virtual double progress() const = 0;

    OutputTrack track;
};

// The video of the edited timeline: slot k at k / fps shows the latest source frame at or before
// the slot's source time. A producer thread decodes, edits and converts the pictures while the
// calling thread encodes them and writes the movie with the sound: on two cores neither waits for
// the other's work. The two share only the queue of converted pictures.
class VideoLane final : public VideoOutput {
public:
    VideoLane(const EditTranscodeRequest& request, AVFormatContext* output)
        : m_request(request), m_decoder(request.source, AVMEDIA_TYPE_VIDEO, 0, decoderThreads), m_output(output)
    {
        checkSize(m_decoder.decoder()->width, m_decoder.decoder()->height);
        const double duration = keptDuration();
        m_slots = std::max<int64_t>(1, int64_t(std::ceil(duration * request.framesPerSecond - 1e-6)));
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            editFail("no libx264 encoder");
        track.stream = avformat_new_stream(output, nullptr);
        track.encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext* encoder = track.encoder.get();
        encoder->width = request.outputSize.width();
        encoder->height = request.outputSize.height();
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->time_base = AVRational{1, request.framesPerSecond};
        encoder->framerate = AVRational{request.framesPerSecond, 1};
        encoder->gop_size = request.framesPerSecond;
        encoder->max_b_frames = 0;
        encoder->bit_rate = request.videoBitRate;
        encoder->rc_max_rate = request.videoBitRate;
        encoder->rc_buffer_size = int(std::min<qint64>(request.videoBitRate, INT32_MAX));
        encoder->color_primaries = AVCOL_PRI_BT709;
        encoder->color_trc = AVCOL_TRC_BT709;
        encoder->colorspace = AVCOL_SPC_BT709;
        encoder->color_range = AVCOL_RANGE_MPEG;
        // x264's frame threads shape its output: the count stays fixed whatever the machine.
        encoder->thread_count = 2;
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", request.preset.toLatin1().constData(), 0);
        // No look-ahead queue of frames: the export streams, and its memory stays flat.
        av_dict_set(&options, "rc-lookahead", "0", 0);
        av_dict_set(&options, "sync-lookahead", "0", 0);
        const int code = avcodec_open2(encoder, codec, &options);
        av_dict_free(&options);
        if (code < 0)
            editFail("cannot open libx264", code);
        avcodec_parameters_from_context(track.stream->codecpar, encoder);
        track.stream->time_base = encoder->time_base;
        track.stream->avg_frame_rate = encoder->framerate;
        for (auto& frame : m_frames) {
            frame.reset(av_frame_alloc());
            ownPicture(frame.get());
            m_free.push_back(frame.get());
        }
        m_current.reset(av_frame_alloc());
        m_pending.reset(av_frame_alloc());
        m_producer = std::thread([this] { produce(); });
    }

    ~VideoLane() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_producer.join();
    }

    double keptDuration() const
    {
        double total = 0;
        for (const auto& [s, e] : m_request.kept)
            total += e - s;
        return total;
    }

    double sourceTime(double t) const
    {
        t = std::max(t, 0.0);
        for (const auto& [s, e] : m_request.kept) {
            if (t < e - s)
                return s + t;
            t -= e - s;
        }
        return m_request.kept.isEmpty() ? 0 : m_request.kept.last().second;
    }

    double progress() const override { return std::min(1.0, double(m_next) / double(m_slots)); }

    void step() override
    {
        if (m_next >= m_slots) {
            encode(m_output, track, nullptr);
            track.finished = true;
            return;
        }
        AVFrame* frame = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_ready.empty() || m_failure; });
            if (m_ready.empty())
                std::rethrow_exception(m_failure);
            frame = m_ready.front();
            m_ready.pop_front();
        }
        try {
            encode(m_output, track, frame);
        } catch (...) {
            giveBack(frame);
            throw;
        }
        // libx264 copies the picture in: the frame can be filled again at once.
        giveBack(frame);
        ++m_next;
        track.nextTime = double(m_next) / m_request.framesPerSecond;
    }

private:
    // One decoding thread: the producer already runs beside the encoder, which is as much as two
    // cores give; frame threads would add a decoder's worth of 1080p frames to the peak.
    static constexpr int decoderThreads = 1;

    // `frame` gets a picture of its own at the output size (it held a cut of a decoded one).
    void ownPicture(AVFrame* frame)
    {
        av_frame_unref(frame);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = m_request.outputSize.width();
        frame->height = m_request.outputSize.height();
        markBt709(frame);
        if (!libav::allocateScaledPicture(frame))
            editFail("no frame memory");
        frame->opaque = this;
    }

    bool ownsPicture(const AVFrame* frame) const { return frame->opaque == this; }

    static void markBt709(AVFrame* frame)
    {
        frame->color_primaries = AVCOL_PRI_BT709;
        frame->color_trc = AVCOL_TRC_BT709;
        frame->colorspace = AVCOL_SPC_BT709;
        frame->color_range = AVCOL_RANGE_MPEG;
    }

    // Whether the slot at source time `s` is the crop alone (or the picture unedited), and the
    // decoded picture can give it as it is: 4:2:0 limited range in BT.709 (or unstated, read as BT.709 above), the crop on
    // whole chroma samples and at the output's size.
    bool cutsFromDecoded(double s) const
    {
        if (m_request.editFrame && (!m_request.editsBeyondCrop || m_request.editsBeyondCrop(s)))
            return false;
        const AVFrame* frame = m_current.get();
        const QRect crop = keptPart();
        return frame->format == AV_PIX_FMT_YUV420P && frame->color_range != AVCOL_RANGE_JPEG
               && (frame->colorspace == AVCOL_SPC_BT709 || frame->colorspace == AVCOL_SPC_UNSPECIFIED)
               && crop.size() == m_request.outputSize && crop.x() % 2 == 0 && crop.y() % 2 == 0
               && QRect(0, 0, frame->width, frame->height).contains(crop);
    }

    // `out` shows the crop of the decoded picture: a reference to its planes, nothing converted or
    // copied (the encoder copies the picture in).
    // The part of the decoded picture the output shows: the crop, or with no edit of the pictures
    // (a trim or cuts alone) the whole picture.
    QRect keptPart() const
    {
        if (m_request.editFrame)
            return m_request.crop;
        return QRect(0, 0, m_current->width, m_current->height);
    }

    void cutFromDecoded(AVFrame* out)
    {
        const QRect crop = keptPart();
        av_frame_unref(out);
        if (av_frame_ref(out, m_current.get()) < 0)
            editFail("no frame memory");
        out->data[0] += ptrdiff_t(crop.y()) * out->linesize[0] + crop.x();
        for (int plane = 1; plane < 3; ++plane)
            out->data[plane] += ptrdiff_t(crop.y() / 2) * out->linesize[plane] + crop.x() / 2;
        out->width = crop.width();
        out->height = crop.height();
        // The encoder would take the source's frame types and side data as requests.
        out->pict_type = AV_PICTURE_TYPE_NONE;
        out->key_frame = 0;
        while (out->nb_side_data > 0)
            av_frame_remove_side_data(out, out->side_data[0]->type);
        markBt709(out);
        out->opaque = nullptr;
    }

    void giveBack(AVFrame* frame)
    {
        // A cut of a decoded picture lets the decoder have its memory back at once.
        if (!ownsPicture(frame))
            av_frame_unref(frame);
        {
            std::lock_guard lock(m_mutex);
            m_free.push_back(frame);
        }
        m_changed.notify_all();
    }

    void produce()
    {
        try {
            for (int64_t slot = 0; slot < m_slots; ++slot) {
                AVFrame* frame = nullptr;
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [this] { return !m_free.empty() || m_stopping; });
                    if (m_stopping)
                        return;
                    frame = m_free.back();
                    m_free.pop_back();
                }
                try {
                    fill(frame, slot);
                } catch (...) {
                    giveBack(frame);
                    throw;
                }
                {
                    std::lock_guard lock(m_mutex);
                    m_ready.push_back(frame);
                }
                m_changed.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard lock(m_mutex);
                m_failure = std::current_exception();
            }
            m_changed.notify_all();
        }
    }

    // The picture of `slot`, edited and converted for the encoder.
    void fill(AVFrame* out, int64_t slot)
    {
        const double s = sourceTime(double(slot) / m_request.framesPerSecond);
        advanceTo(s);
        if (!m_hasCurrent)
            editFail("no picture to show");
        if (cutsFromDecoded(s)) {
            cutFromDecoded(out);
            out->pts = slot;
            return;
        }
        if (!ownsPicture(out))
            ownPicture(out);
        // The last slot's picture is written over when no one holds it any more: a fresh 8 MB
        // picture a slot costs page faults and clearing.
        QImage frame = toImage(m_current.get(), m_toBgra, QSize(m_current->width, m_current->height), std::move(m_picture));
        m_picture = frame;
        if (m_request.editFrame)
            frame = m_request.editFrame(frame, s);
        if (frame.size() != m_request.outputSize)
            frame = frame.scaled(m_request.outputSize);
        m_toYuv.reset(sws_getCachedContext(m_toYuv.release(), frame.width(), frame.height(), AV_PIX_FMT_BGRA,
                                           out->width, out->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                           nullptr, nullptr));
        if (!m_toYuv)
            editFail("cannot convert the picture");
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(m_toYuv.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        if (!libav::makeScaledPictureWritable(out))
            editFail("no frame memory");
        const uint8_t* planes[4] = {frame.constBits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(frame.bytesPerLine()), 0, 0, 0};
        sws_scale(m_toYuv.get(), planes, strides, 0, frame.height(), out->data, out->linesize);
        out->pts = slot;
    }

    // Decodes forward until the frame after the current one lies past `s`; seeks when `s` lies
    // far ahead (a cut or the trim's start) or behind.
    void advanceTo(double s)
    {
        bool far = !m_hasPending && !m_hasCurrent ? s > 1.0 : (m_hasPending && s > m_pendingTime + 2.0);
        // A key frame past the next picture to decode: what lies before it (a cut) is never shown,
        // and decoding from the key frame gives the same pictures.
        if (!far && (m_hasPending || !m_hasCurrent)) {
            const auto key = m_decoder.keyFrameAtOrBefore(s);
            far = key && (!m_hasPending || *key > m_pendingTime);
            if (far && !m_hasPending && !m_hasCurrent)
                far = *key > 0;
        }
        if (far || (m_hasCurrent && s < m_currentTime)) {
            m_decoder.seek(s);
            m_hasCurrent = false;
            m_hasPending = false;
            m_ended = false;
        }
        for (;;) {
            if (!m_hasPending && !m_ended) {
                m_hasPending = m_decoder.next(m_pending.get());
                m_ended = !m_hasPending;
                if (m_hasPending)
                    m_pendingTime = m_decoder.frameTime(m_pending.get());
            }
            if (!m_hasPending)
                return;
            // The first frame stands for times before it.
            if (m_hasCurrent && !(m_pendingTime <= s))
                return;
            std::swap(m_current, m_pending);
            m_currentTime = m_pendingTime;
            m_hasCurrent = true;
            m_hasPending = false;
            av_frame_unref(m_pending.get());
        }
    }

    const EditTranscodeRequest& m_request;
    StreamDecoder m_decoder;
    AVFormatContext* m_output;
    int64_t m_slots = 0;
    int64_t m_next = 0;
    libav::FramePtr m_current;
    libav::FramePtr m_pending;
    double m_currentTime = 0;
    double m_pendingTime = 0;
    bool m_hasCurrent = false;
    bool m_hasPending = false;
    bool m_ended = false;
    libav::ScalerPtr m_toBgra;
    libav::ScalerPtr m_toYuv;
    QImage m_picture;
    // Converted pictures: at most one being filled, one waiting and one being encoded.
    std::array<libav::FramePtr, 3> m_frames;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<AVFrame*> m_free;
    std::deque<AVFrame*> m_ready;
    std::exception_ptr m_failure;
    bool m_stopping = false;
    std::thread m_producer;
};

// Whether the kept ranges of the source's video can be copied packet for packet: no edit of the
// pictures, an H.264 stream without reordered frames at the output's size and frame rate, and every
// kept range beginning on a key frame (within half a frame). Anything else is decoded and encoded.
bool copiesVideo(const EditTranscodeRequest& request, AVFormatContext* input, int index)
{
    if (request.editFrame || request.kept.isEmpty() || index < 0)
        return false;
    AVStream* stream = input->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_id != AV_CODEC_ID_H264 || parameters->video_delay != 0 || parameters->format != AV_PIX_FMT_YUV420P
        || QSize(parameters->width, parameters->height) != request.outputSize)
        return false;
    const double rate = stream->avg_frame_rate.den > 0 ? av_q2d(stream->avg_frame_rate) : 0.0;
    if (!(std::abs(rate - request.framesPerSecond) <= 0.01 * request.framesPerSecond))
        return false;
    const double halfFrame = 0.5 / rate;
    const int entries = avformat_index_get_entries_count(stream);
    for (const auto& [start, end] : request.kept) {
        bool onKeyFrame = false;
        for (int i = 0; i < entries && !onKeyFrame; ++i) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
            onKeyFrame = (entry->flags & AVINDEX_KEYFRAME) && std::abs(seconds(entry->timestamp, stream->time_base) - start) <= halfFrame;
        }
        if (!onKeyFrame)
            return false;
    }
    return true;
}

// The kept ranges' video packets written as they are, moved onto the edited timeline: a trim or
// cuts that fall on key frames cost no decoding or encoding.
class CopiedVideoLane final : public VideoOutput {
public:
    CopiedVideoLane(const EditTranscodeRequest& request, AVFormatContext* output, libav::InputPtr input, int index)
        : m_request(request), m_input(std::move(input)), m_index(index), m_total(keptSeconds(request.kept))
    {
        AVStream* source = m_input->streams[m_index];
        checkSize(source->codecpar->width, source->codecpar->height);
        for (unsigned i = 0; i < m_input->nb_streams; ++i)
            m_input->streams[i]->discard = int(i) == m_index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        track.stream = avformat_new_stream(output, nullptr);
        if (!track.stream || avcodec_parameters_copy(track.stream->codecpar, source->codecpar) < 0)
            editFail("cannot add the video track");
        track.stream->codecpar->codec_tag = 0;
        track.stream->time_base = source->time_base;
        track.stream->avg_frame_rate = source->avg_frame_rate;
        m_output = output;
        m_packet.reset(av_packet_alloc());
        seekToRange();
    }

    double progress() const override { return m_total > 0 ? std::min(1.0, track.nextTime / m_total) : 1.0; }

    // Writes the next packet of the kept ranges.
    void step() override
    {
        AVStream* source = m_input->streams[m_index];
        for (;;) {
            if (m_range >= m_request.kept.size()) {
                track.finished = true;
                track.nextTime = m_total;
                return;
            }
            const auto [start, end] = m_request.kept[m_range];
            if (const int read = av_read_frame(m_input.get(), m_packet.get()); read < 0) {
                if (read != AVERROR_EOF)
                    editFail("cannot read the movie", read);
                nextRange();
                continue;
            }
            const int64_t pts = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
            const double t = seconds(pts, source->time_base);
            if (m_packet->stream_index != m_index || pts == AV_NOPTS_VALUE || t < start - 0.5 / frameRate()) {
                av_packet_unref(m_packet.get());
                continue;
            }
            if (t >= end - 1e-6) {
                av_packet_unref(m_packet.get());
                nextRange();
                continue;
            }
            const double at = m_offset + std::max(0.0, t - start);
            const int64_t outputPts = std::llround(at / av_q2d(track.stream->time_base));
            const int64_t rangeEnd = std::llround((m_offset + end - start) / av_q2d(track.stream->time_base));
            m_packet->pts = std::max(outputPts, m_lastPts + 1);
            m_packet->dts = m_packet->pts;
            if (m_packet->duration > 0)
                m_packet->duration = std::clamp<int64_t>(rangeEnd - m_packet->pts, 1, m_packet->duration);
            m_packet->stream_index = track.stream->index;
            m_packet->pos = -1;
            m_lastPts = m_packet->pts;
            track.nextTime = at;
            if (const int written = av_interleaved_write_frame(m_output, m_packet.get()); written < 0)
                editFail("cannot write the movie", written);
            return;
        }
    }

private:
    double frameRate() const { return std::max(1.0, double(m_request.framesPerSecond)); }

    void nextRange()
    {
        const auto [start, end] = m_request.kept[m_range];
        m_offset += end - start;
        ++m_range;
        if (m_range < m_request.kept.size())
            seekToRange();
    }

    void seekToRange()
    {
        AVStream* source = m_input->streams[m_index];
        const double start = m_request.kept[m_range].first;
        const auto target = int64_t(std::floor((start + 0.5 / frameRate()) / av_q2d(source->time_base)));
        if (const int code = av_seek_frame(m_input.get(), m_index, target, AVSEEK_FLAG_BACKWARD); code < 0)
            editFail("cannot seek in the movie", code);
    }

    const EditTranscodeRequest& m_request;
    libav::InputPtr m_input;
    int m_index = -1;
    AVFormatContext* m_output = nullptr;
    libav::PacketPtr m_packet;
    qsizetype m_range = 0;
    double m_offset = 0;
    double m_total = 0;
    int64_t m_lastPts = std::numeric_limits<int64_t>::min() / 2;
};

constexpr int outputRate = 48000;

// One audio track of the edited timeline: the kept ranges of the source track back to back, with
// silence where the track has no samples.
class AudioLane {
public:
    AudioLane(const EditTranscodeRequest& request, int audioIndex, AVFormatContext* output, int64_t totalSamples)
        : m_decoder(request.source, AVMEDIA_TYPE_AUDIO, audioIndex, 1), m_output(output), m_total(totalSamples)
    {
        for (const auto& [s, e] : request.kept)
            m_ranges.push_back({int64_t(std::llround(s * outputRate)), int64_t(std::llround(e * outputRate))});
        const int sourceChannels = std::max(1, m_decoder.decoder()->ch_layout.nb_channels);
        m_channels = std::min(sourceChannels, 2);
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            editFail("no AAC encoder");
        track.stream = avformat_new_stream(output, nullptr);
        track.encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext* encoder = track.encoder.get();
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = outputRate;
        av_channel_layout_default(&encoder->ch_layout, m_channels);
        encoder->bit_rate = request.audioBitRate ? request.audioBitRate(m_channels) : (m_channels < 2 ? 128000 : 192000);
        encoder->time_base = AVRational{1, outputRate};
        if (output->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int code = avcodec_open2(encoder, codec, nullptr); code < 0)
            editFail("cannot open the AAC encoder", code);
        avcodec_parameters_from_context(track.stream->codecpar, encoder);
        track.stream->time_base = encoder->time_base;
        m_frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;

        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, m_channels);
        SwrContext* raw = nullptr;
        swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLTP, outputRate, &m_decoder.decoder()->ch_layout,
                            m_decoder.decoder()->sample_fmt, m_decoder.decoder()->sample_rate, 0, nullptr);
        m_resampler.reset(raw);
        if (!m_resampler || swr_init(m_resampler.get()) < 0)
            editFail("cannot convert the sound");
        m_fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, m_channels, m_frameSize * 4));
        m_decoded.reset(av_frame_alloc());
        m_frame.reset(av_frame_alloc());
    }

    void step()
    {
        // Fill the FIFO with at least one encoder frame, or to the end of the timeline.
        while (av_audio_fifo_size(m_fifo.get()) < m_frameSize && m_queued < m_total) {
            if (m_sourceEnded) {
                appendSilence(m_total - m_queued);
                break;
            }
            pullSource();
        }
        const int available = av_audio_fifo_size(m_fifo.get());
        if (available == 0) {
            if (!track.finished) {
                encode(m_output, track, nullptr);
                track.finished = true;
            }
            return;
        }
        const int count = std::min(available, m_frameSize);
        av_frame_unref(m_frame.get());
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = outputRate;
        av_channel_layout_default(&m_frame->ch_layout, m_channels);
        // A short last frame is padded when the encoder takes only whole frames.
        const bool smallLast = track.encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        m_frame->nb_samples = smallLast ? count : m_frameSize;
        if (av_frame_get_buffer(m_frame.get(), 0) < 0)
            editFail("no frame memory");
        av_samples_set_silence(m_frame->data, 0, m_frame->nb_samples, m_channels, AV_SAMPLE_FMT_FLTP);
        av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(m_frame->data), count);
        m_frame->pts = m_encoded;
        encode(m_output, track, m_frame.get());
        m_encoded += count;
        track.nextTime = double(m_encoded) / outputRate;
    }

    OutputTrack track;

private:
    void appendSilence(int64_t count)
    {
        std::vector<float> zeros(size_t(std::min<int64_t>(count, 8192)), 0.0f);
        while (count > 0) {
            const int n = int(std::min<int64_t>(count, int64_t(zeros.size())));
            void* planes[2] = {zeros.data(), zeros.data()};
            av_audio_fifo_write(m_fifo.get(), planes, n);
            m_queued += n;
            count -= n;
        }
    }

    void appendSamples(float* const* planes, int offset, int count)
    {
        void* shifted[2] = {planes[0] + offset, planes[m_channels > 1 ? 1 : 0] + offset};
        av_audio_fifo_write(m_fifo.get(), shifted, count);
        m_queued += count;
    }

    // Maps a run of source samples starting at source sample `a` onto the kept ranges.
    void feed(float* const* planes, int64_t a, int n)
    {
        while (m_range < m_ranges.size()) {
            const auto [rs, re] = m_ranges[m_range];
            m_cursor = std::max(m_cursor, rs);
            if (m_cursor >= re) {
                ++m_range;
                continue;
            }
            if (a + n <= m_cursor)
                return;
            if (a > m_cursor) {
                const int64_t gap = std::min(a, re) - m_cursor;
                appendSilence(gap);
                m_cursor += gap;
                continue;
            }
            const int64_t take = std::min(a + n, re) - m_cursor;
            appendSamples(planes, int(m_cursor - a), int(take));
            m_cursor += take;
            if (m_cursor >= a + n)
                return;
        }
    }

    void pullSource()
    {
        if (!m_decoder.next(m_decoded.get())) {
            m_sourceEnded = true;
            // What the track lacks up to the end of the kept ranges is silence.
            for (; m_range < m_ranges.size(); ++m_range) {
                const auto [rs, re] = m_ranges[m_range];
                m_cursor = std::max(m_cursor, rs);
                if (m_cursor < re)
                    appendSilence(re - m_cursor);
                m_cursor = re;
            }
            return;
        }
        const double time = m_decoder.frameTime(m_decoded.get());
        if (!m_started) {
            m_position = std::isfinite(time) ? int64_t(std::llround(time * outputRate)) : 0;
            m_started = true;
        } else if (std::isfinite(time)) {
            const int64_t stated = int64_t(std::llround(time * outputRate));
            // A gap in the track (more than a frame) becomes silence at its place.
            if (stated > m_position + m_frameSize)
                m_position = stated;
        }
        const int capacity = swr_get_out_samples(m_resampler.get(), m_decoded->nb_samples);
        std::vector<float> left(size_t(std::max(capacity, 1))), right(size_t(std::max(capacity, 1)));
        uint8_t* out[2] = {reinterpret_cast<uint8_t*>(left.data()), reinterpret_cast<uint8_t*>(right.data())};
        const int converted = swr_convert(m_resampler.get(), out, capacity,
                                          const_cast<const uint8_t**>(m_decoded->extended_data), m_decoded->nb_samples);
        av_frame_unref(m_decoded.get());
        if (converted < 0)
            editFail("cannot convert the sound", converted);
        float* planes[2] = {left.data(), right.data()};
        feed(planes, m_position, converted);
        m_position += converted;
    }

    StreamDecoder m_decoder;
    AVFormatContext* m_output;
    int64_t m_total;
    std::vector<std::pair<int64_t, int64_t>> m_ranges;
    size_t m_range = 0;
    int64_t m_cursor = 0;
    int64_t m_position = 0;
    bool m_started = false;
    bool m_sourceEnded = false;
    int m_channels = 1;
    int m_frameSize = 1024;
    int64_t m_queued = 0;
    int64_t m_encoded = 0;
    libav::ResamplerPtr m_resampler;
    libav::FifoPtr m_fifo;
    libav::FramePtr m_decoded;
    libav::FramePtr m_frame;
};

} // namespace

MovieDescription LibavEditTranscoder::describe(const QString& file)
{
    const auto input = openEditInput(file);
    const int video = firstStream(input.get(), AVMEDIA_TYPE_VIDEO);
    if (video < 0)
        throw MediaError(MediaError::Kind::missingVideoTrack, "no video track");
    AVStream* stream = input->streams[video];
    checkSize(stream->codecpar->width, stream->codecpar->height);
    MovieDescription d;
    d.size = QSize(stream->codecpar->width, stream->codecpar->height);
    const double streamDuration = seconds(stream->duration, stream->time_base);
    d.duration = std::isfinite(streamDuration) && streamDuration > 0
                     ? streamDuration
                     : (input->duration > 0 ? double(input->duration) / AV_TIME_BASE : 0);
    d.nominalFrameRate = stream->avg_frame_rate.den ? av_q2d(stream->avg_frame_rate) : 0;
    d.minFrameDuration = stream->r_frame_rate.num ? 1.0 / av_q2d(stream->r_frame_rate) : 0;
    for (int index : audioStreams(input.get())) {
        AVStream* audio = input->streams[index];
        d.audioChannels.append(std::max(1, audio->codecpar->ch_layout.nb_channels));
        double start = seconds(audio->start_time, audio->time_base);
        double length = seconds(audio->duration, audio->time_base);
        if (!std::isfinite(start))
            start = 0;
        if (!std::isfinite(length))
            length = d.duration - start;
        d.audioRanges.append({start, start + length});
    }
    return d;
}

EditTranscodeResult LibavEditTranscoder::transcode(const EditTranscodeRequest& request)
{
    if (request.outputSize.width() < 2 || request.outputSize.height() < 2 || request.outputSize.width() % 2
        || request.outputSize.height() % 2)
        editFail("the output size must be even");
    // Last out, after every lane and the output are gone, however the transcode ends.
    struct FreedMemoryRelease {
        ~FreedMemoryRelease() { libav::releaseFreedMemory(); }
    } release;
    const QByteArray destination = QFile::encodeName(request.destination);
    AVFormatContext* raw = nullptr;
    if (const int code = avformat_alloc_output_context2(&raw, nullptr, "mov", destination.constData()); code < 0)
        editFail("cannot make the movie", code);
    libav::OutputPtr output(raw);
    bool opened = false;
    try {
        std::unique_ptr<VideoOutput> video;
        // Edited pictures are always encoded: only a copy needs the probed stream.
        if (!request.editFrame) {
            libav::InputPtr input = openEditInput(request.source);
            const int index = firstStream(input.get(), AVMEDIA_TYPE_VIDEO);
            if (copiesVideo(request, input.get(), index))
                video = std::make_unique<CopiedVideoLane>(request, output.get(), std::move(input), index);
        }
        if (!video)
            video = std::make_unique<VideoLane>(request, output.get());
        const double kept = keptSeconds(request.kept);
        const int64_t totalSamples = int64_t(std::llround(kept * outputRate));
        std::vector<std::unique_ptr<AudioLane>> audio;
        for (int index : request.audioTracks)
            audio.push_back(std::make_unique<AudioLane>(request, index, output.get(), totalSamples));
        if (const int code = avio_open(&output->pb, destination.constData(), AVIO_FLAG_WRITE); code < 0)
            editFail("cannot create the movie", code);
        opened = true;
        if (const int code = avformat_write_header(output.get(), nullptr); code < 0)
            editFail("cannot start the movie", code);
        double reported = -1;
        for (;;) {
            if (request.isCancelled && request.isCancelled())
                throw MediaError(MediaError::Kind::cancelled, "cancelled");
            // The track furthest behind goes next, so the writer interleaves without holding much.
            OutputTrack* next = video->track.finished ? nullptr : &video->track;
            AudioLane* nextAudio = nullptr;
            for (auto& lane : audio)
                if (!lane->track.finished && (!next || lane->track.nextTime < next->nextTime)) {
                    next = &lane->track;
                    nextAudio = lane.get();
                }
            if (!next)
                break;
            if (nextAudio) {
                nextAudio->step();
            } else {
                video->step();
                const double x = video->progress();
                if (request.progress && (reported < 0 || x >= reported + 0.01)) {
                    request.progress(x);
                    reported = x;
                }
            }
        }
        if (const int code = av_write_trailer(output.get()); code < 0)
            editFail("cannot finish the movie", code);
        if (const int code = avio_closep(&output->pb); code < 0)
            editFail("cannot finish the movie", code);
        return {kept, request.outputSize};
    } catch (...) {
        if (opened)
            avio_closep(&output->pb);
        output.reset();
        QFile::remove(request.destination);
        throw;
    }
}

QImage LibavEditTranscoder::firstFrame(const QString& file, QSize bound)
{
    try {
        StreamDecoder decoder(file, AVMEDIA_TYPE_VIDEO, 0, 1);
        const int width = decoder.decoder()->width, height = decoder.decoder()->height;
        checkSize(width, height);
        libav::FramePtr frame(av_frame_alloc());
        if (!decoder.next(frame.get()))
            return {};
        const double rotation = rotationOf(decoder.stream());
        const bool turned = std::fmod(std::fabs(std::round(rotation / 90)), 2) == 1;
        // Fitted before the turn, so the turned picture fits the bound.
        QSize shown = turned ? QSize(frame->height, frame->width) : QSize(frame->width, frame->height);
        if (shown.width() > bound.width() || shown.height() > bound.height())
            shown = shown.scaled(bound, Qt::KeepAspectRatio);
        const QSize scaled = turned ? QSize(shown.height(), shown.width()) : shown;
        libav::ScalerPtr scaler;
        QImage image = toImage(frame.get(), scaler, QSize(std::max(1, scaled.width()), std::max(1, scaled.height())));
        // The display matrix turns counter-clockwise; QTransform turns clockwise.
        if (rotation != 0)
            image = image.transformed(QTransform().rotate(-rotation));
        return image;
    } catch (const MediaError&) {
        return {};
    }
}

} // namespace vl::platform
