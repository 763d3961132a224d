#include "platform/media/linux/libav_transcode.h"

#include "platform/media/edit_transcoding.h"
#include "platform/media/linux/libav_sample_copier.h"
#include "platform/media/linux/libav_support.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <mutex>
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

class TranscodeReader final : public SampleCopyReader {
public:
    explicit TranscodeReader(AVFormatContext* input) : m_input(input) {}
    bool read(AVPacket* packet) override
    {
        if (m_cancelled.load())
            return false;
        const int code = av_read_frame(m_input, packet);
        if (code == AVERROR_EOF)
            return false;
        if (code < 0) {
            m_error = code;
            m_failed = true;
            return false;
        }
        return true;
    }
    bool failed() const override { return m_failed.load(); }
    void cancelReading() override { m_cancelled = true; }
    int error() const { return m_error; }

private:
    AVFormatContext* m_input;
    std::atomic<bool> m_failed = false;
    std::atomic<bool> m_cancelled = false;
    int m_error = 0;
};

class TranscodeWriter final : public SampleCopyWriter {
public:
    TranscodeWriter(libav::OutputPtr output, QString path) : m_output(std::move(output)), m_path(std::move(path)) {}
    AVFormatContext* context() const { return m_output.get(); }

    bool startWriting()
    {
        const QByteArray path = QFile::encodeName(m_path);
        if (const int code = avio_open(&m_output->pb, path.constData(), AVIO_FLAG_WRITE); code < 0) {
            m_error = code;
            return false;
        }
        m_created = true;
        if (const int code = avformat_write_header(m_output.get(), nullptr); code < 0) {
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
    int m_error = 0;
};

// The source track's decoder, shared by both kinds of pair.
class TranscodeDecodingPair : public SampleCopyPair {
public:
    TranscodeDecodingPair(AVFormatContext* input, int stream, TranscodeWriter& writer) : m_stream(stream), m_writer(writer)
    {
        const AVStream* source = input->streams[stream];
        const AVCodec* codec = avcodec_find_decoder(source->codecpar->codec_id);
        m_decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!m_decoder || avcodec_parameters_to_context(m_decoder.get(), source->codecpar) < 0)
            transcodeFail("cannot decode a track");
        m_decoder->pkt_timebase = source->time_base;
        if (avcodec_open2(m_decoder.get(), codec, nullptr) < 0)
            transcodeFail("cannot open a track's decoder");
        m_timeBase = source->time_base;
        m_start = source->start_time == AV_NOPTS_VALUE ? 0 : source->start_time;
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
    }
    int sourceStream() const override { return m_stream; }
    bool decode(const AVPacket* packet, const std::function<bool(const CopiedSample&)>& take) override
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
            const double time = stamp == AV_NOPTS_VALUE ? NAN : double(stamp - m_start) * av_q2d(m_timeBase);
            const bool goOn = take(CopiedSample{m_frame.get(), time});
            av_frame_unref(m_frame.get());
            if (!goOn)
                return true;
        }
    }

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

    int m_stream;
    TranscodeWriter& m_writer;
    libav::CodecContextPtr m_decoder;
    libav::CodecContextPtr m_encoder;
    AVStream* m_out = nullptr;
    AVRational m_timeBase{1, 1};
    int64_t m_start = 0;
    libav::FramePtr m_frame;
    libav::PacketPtr m_packet;
};

class TranscodeVideoPair final : public TranscodeDecodingPair {
public:
    TranscodeVideoPair(AVFormatContext* input, int stream, TranscodeWriter& writer, const TranscodeVideoSettings& settings)
        : TranscodeDecodingPair(input, stream, writer), m_settings(settings)
    {
        const QSize size = settings.size;
        if (size.width() < 2 || size.height() < 2 || size.width() % 2 || size.height() % 2
            || size.width() > maximumMovieSide || size.height() > maximumMovieSide || settings.framesPerSecond < 1)
            transcodeFail("the video settings cannot be written");
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            transcodeFail("no libx264 encoder");
        m_encoder.reset(avcodec_alloc_context3(codec));
        AVCodecContext* encoder = m_encoder.get();
        encoder->width = size.width();
        encoder->height = size.height();
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        // The source's own clock: frames keep their times, however irregular.
        encoder->time_base = m_timeBase;
        encoder->framerate = AVRational{settings.framesPerSecond, 1};
        encoder->gop_size = settings.framesPerSecond;
        encoder->max_b_frames = 0;
        encoder->bit_rate = settings.bitRate;
        encoder->rc_max_rate = settings.bitRate;
        encoder->rc_buffer_size = int(std::min<qint64>(settings.bitRate, INT32_MAX));
        encoder->color_primaries = AVCOL_PRI_BT709;
        encoder->color_trc = AVCOL_TRC_BT709;
        encoder->colorspace = AVCOL_SPC_BT709;
        encoder->color_range = AVCOL_RANGE_MPEG;
        encoder->thread_count = 2;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", settings.preset.toLatin1().constData(), 0);
        // No look-ahead queue: the copy streams and its memory stays flat.
        av_dict_set(&options, "rc-lookahead", "0", 0);
        av_dict_set(&options, "sync-lookahead", "0", 0);
        openEncoder(codec, &options);
        av_dict_free(&options);
        m_out->avg_frame_rate = encoder->framerate;
        m_picture.reset(av_frame_alloc());
        m_picture->format = AV_PIX_FMT_YUV420P;
        m_picture->width = size.width();
        m_picture->height = size.height();
        m_picture->color_primaries = AVCOL_PRI_BT709;
        m_picture->color_trc = AVCOL_TRC_BT709;
        m_picture->colorspace = AVCOL_SPC_BT709;
        m_picture->color_range = AVCOL_RANGE_MPEG;
        if (av_frame_get_buffer(m_picture.get(), 0) < 0)
            transcodeFail("no frame memory");
    }

    bool append(const CopiedSample& sample) override
    {
        const AVFrame* frame = sample.frame;
        int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? m_lastPts + 1 : frame->best_effort_timestamp - m_start;
        // A picture stamped at or before the last one adds nothing the movie can show.
        if (pts <= m_lastPts)
            return true;
        if (av_frame_make_writable(m_picture.get()) < 0)
            return false;
        if (m_settings.composition) {
            QImage source(frame->width, frame->height, QImage::Format_ARGB32);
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
            QImage edited = m_settings.composition(source, sample.time);
            if (edited.isNull())
                return false;
            if (edited.format() != QImage::Format_ARGB32 && edited.format() != QImage::Format_RGB32)
                edited = edited.convertToFormat(QImage::Format_ARGB32);
            m_toYuv.reset(sws_getCachedContext(m_toYuv.release(), edited.width(), edited.height(), AV_PIX_FMT_BGRA,
                                               m_picture->width, m_picture->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                               nullptr, nullptr, nullptr));
            if (!m_toYuv)
                return false;
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(m_toYuv.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
            const uint8_t* from[4] = {edited.constBits(), nullptr, nullptr, nullptr};
            const int fromStrides[4] = {int(edited.bytesPerLine()), 0, 0, 0};
            sws_scale(m_toYuv.get(), from, fromStrides, 0, edited.height(), m_picture->data, m_picture->linesize);
        } else {
            m_toYuv.reset(sws_getCachedContext(m_toYuv.release(), frame->width, frame->height, AVPixelFormat(frame->format),
                                               m_picture->width, m_picture->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                               nullptr, nullptr, nullptr));
            if (!m_toYuv)
                return false;
            setSourceColours(m_toYuv.get(), frame, 0);
            sws_scale(m_toYuv.get(), frame->data, frame->linesize, 0, frame->height, m_picture->data, m_picture->linesize);
        }
        m_picture->pts = pts;
        m_lastPts = pts;
        return encode(m_picture.get());
    }
    bool markFinished() override { return encode(nullptr); }

private:
    // The source's matrix and range in, BT.709 limited range (or full-range RGB) out.
    static void setSourceColours(SwsContext* scaler, const AVFrame* frame, int fullRangeOut)
    {
        const int matrix = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
        sws_setColorspaceDetails(scaler, sws_getCoefficients(matrix), frame->color_range == AVCOL_RANGE_JPEG,
                                 sws_getCoefficients(SWS_CS_ITU709), fullRangeOut, 0, 1 << 16, 1 << 16);
    }

    TranscodeVideoSettings m_settings;
    libav::FramePtr m_picture;
    libav::ScalerPtr m_toBgra;
    libav::ScalerPtr m_toYuv;
    int64_t m_lastPts = -1;
};

class TranscodeAudioPair final : public TranscodeDecodingPair {
public:
    TranscodeAudioPair(AVFormatContext* input, int stream, TranscodeWriter& writer, const TranscodeAudioSettings& settings)
        : TranscodeDecodingPair(input, stream, writer)
    {
        if ((settings.channels != 1 && settings.channels != 2) || settings.sampleRate < 8000 || settings.sampleRate > 192000
            || settings.bitRate <= 0)
            transcodeFail("the audio settings cannot be written");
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
    std::shared_ptr<TranscodeReader> reader;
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
    state.reader = std::make_shared<TranscodeReader>(raw);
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
    std::vector<bool> used(state.input->nb_streams, false);
    for (const auto& pair : state.pairs)
        used[size_t(pair->sourceStream())] = true;
    for (unsigned i = 0; i < state.input->nb_streams; ++i)
        state.input->streams[i]->discard = used[i] ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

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
