#include "platform/media/linux/libav_mixdown.h"

#include "platform/media/linux/libav_support.h"
#include "platform/media/media_system.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace vl::platform {

namespace {

constexpr int mixRate = 48000;
constexpr int mixChannels = 2;

struct MixSource {
    int index = -1;
    // 1: a mono track, played on both sides at its own level; 2: stereo (more channels fold in).
    int channels = 2;
    libav::CodecContextPtr decoder;
    libav::ResamplerPtr resampler;
    // Interleaved float stereo at 48 kHz.
    libav::FifoPtr fifo;
};

[[noreturn]] void mixFail(MediaError::Kind kind, const std::string& message)
{
    throw MediaError(kind, message);
}

class Mixdown {
public:
    Mixdown(const QString& from, const QString& to, const std::function<bool()>& isCancelled)
        : m_to(to), m_isCancelled(isCancelled)
    {
        AVFormatContext* raw = nullptr;
        if (avformat_open_input(&raw, QFile::encodeName(from).constData(), nullptr, nullptr) < 0)
            mixFail(MediaError::Kind::failed, "cannot open the movie");
        m_input.reset(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0)
            mixFail(MediaError::Kind::failed, "cannot read the movie's streams");
    }

    void run()
    {
        AVFormatContext* input = m_input.get();
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVCodecParameters* parameters = input->streams[i]->codecpar;
            if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && m_videoIndex < 0)
                m_videoIndex = int(i);
            else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO)
                openSource(int(i));
        }
        if (m_videoIndex < 0)
            mixFail(MediaError::Kind::missingVideoTrack, "no video track");
        if (!(input->duration > 0))
            mixFail(MediaError::Kind::unusable, "no duration");
        cancelPoint();
        openOutput();
        libav::PacketPtr packet(av_packet_alloc());
        libav::FramePtr frame(av_frame_alloc());
        while (av_read_frame(input, packet.get()) >= 0) {
            cancelPoint();
            const int index = packet->stream_index;
            if (index == m_videoIndex) {
                av_packet_rescale_ts(packet.get(), input->streams[index]->time_base, m_outVideo->time_base);
                packet->stream_index = m_outVideo->index;
                packet->pos = -1;
                if (av_interleaved_write_frame(m_output.get(), packet.get()) < 0)
                    mixFail(MediaError::Kind::failed, "cannot write video");
            } else if (MixSource* source = sourceFor(index)) {
                if (avcodec_send_packet(source->decoder.get(), packet.get()) >= 0)
                    drainDecoder(*source, frame.get());
                mix(false);
            }
            av_packet_unref(packet.get());
        }
        for (MixSource& source : m_sources) {
            avcodec_send_packet(source.decoder.get(), nullptr);
            drainDecoder(source, frame.get());
            resample(source, nullptr);
        }
        mix(true);
        if (m_encoder)
            encode(nullptr);
        if (av_write_trailer(m_output.get()) < 0) // a positive answer is a size, not a failure
            mixFail(MediaError::Kind::failed, "cannot finish the mixdown");
        m_output.reset();
    }

private:
    void cancelPoint()
    {
        if (m_isCancelled && m_isCancelled())
            mixFail(MediaError::Kind::cancelled, "cancelled");
    }

    MixSource* sourceFor(int index)
    {
        for (MixSource& source : m_sources) {
            if (source.index == index)
                return &source;
        }
        return nullptr;
    }

    void openSource(int index)
    {
        const AVCodecParameters* parameters = m_input->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        MixSource source;
        source.index = index;
        source.decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!source.decoder || avcodec_parameters_to_context(source.decoder.get(), parameters) < 0 ||
            avcodec_open2(source.decoder.get(), codec, nullptr) < 0)
            mixFail(MediaError::Kind::failed, "cannot decode an audio track");
        source.channels = source.decoder->ch_layout.nb_channels == 1 ? 1 : mixChannels;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, source.channels);
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, mixRate, &source.decoder->ch_layout,
                                source.decoder->sample_fmt, source.decoder->sample_rate, 0, nullptr) < 0 ||
            swr_init(raw) < 0) {
            swr_free(&raw);
            mixFail(MediaError::Kind::failed, "cannot resample an audio track");
        }
        source.resampler.reset(raw);
        source.fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLT, source.channels, 4096));
        m_sources.push_back(std::move(source));
    }

    void openOutput()
    {
        AVFormatContext* raw = nullptr;
        QFile::remove(m_to);
        const QByteArray path = QFile::encodeName(m_to);
        if (avformat_alloc_output_context2(&raw, nullptr, "mp4", path.constData()) < 0 || !raw)
            mixFail(MediaError::Kind::failed, "no MPEG-4 muxer");
        m_output.reset(raw);
        const AVStream* inVideo = m_input->streams[m_videoIndex];
        m_outVideo = avformat_new_stream(raw, nullptr);
        if (!m_outVideo || avcodec_parameters_copy(m_outVideo->codecpar, inVideo->codecpar) < 0)
            mixFail(MediaError::Kind::failed, "cannot copy the video track");
        m_outVideo->codecpar->codec_tag = 0;
        m_outVideo->time_base = inVideo->time_base;
        if (!m_sources.empty()) {
            const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
            m_encoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
            if (!m_encoder)
                mixFail(MediaError::Kind::unusable, "no AAC encoder");
            m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
            m_encoder->sample_rate = mixRate;
            av_channel_layout_default(&m_encoder->ch_layout, mixChannels);
            m_encoder->bit_rate = 192000;
            m_encoder->time_base = AVRational{1, mixRate};
            if (raw->oformat->flags & AVFMT_GLOBALHEADER)
                m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            // The fast coder: the default two-loop search costs several times as much for no
            // audible gain on voices and computer sound.
            AVDictionary* options = nullptr;
            av_dict_set(&options, "aac_coder", "fast", 0);
            const int opened = avcodec_open2(m_encoder.get(), codec, &options);
            av_dict_free(&options);
            if (opened < 0)
                mixFail(MediaError::Kind::unusable, "cannot open the AAC encoder");
            m_outAudio = avformat_new_stream(raw, nullptr);
            if (!m_outAudio)
                mixFail(MediaError::Kind::failed, "no audio track");
            avcodec_parameters_from_context(m_outAudio->codecpar, m_encoder.get());
            m_outAudio->time_base = m_encoder->time_base;
        }
        if (avio_open(&raw->pb, path.constData(), AVIO_FLAG_WRITE) < 0)
            mixFail(MediaError::Kind::failed, "cannot open the mixdown file");
        AVDictionary* options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int code = avformat_write_header(raw, &options);
        av_dict_free(&options);
        if (code < 0)
            mixFail(MediaError::Kind::failed, "cannot start the mixdown");
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
    }

    void drainDecoder(MixSource& source, AVFrame* frame)
    {
        while (avcodec_receive_frame(source.decoder.get(), frame) == 0) {
            resample(source, frame);
            av_frame_unref(frame);
        }
    }

    void resample(MixSource& source, const AVFrame* frame)
    {
        const int inFrames = frame ? frame->nb_samples : 0;
        const int capacity = swr_get_out_samples(source.resampler.get(), inFrames) + 64;
        std::vector<float> out(size_t(capacity) * size_t(source.channels));
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const int converted = swr_convert(source.resampler.get(), outPlanes, capacity,
                                          frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inFrames);
        if (converted > 0) {
            void* planes[1] = {out.data()};
            av_audio_fifo_write(source.fifo.get(), planes, converted);
        }
    }

    // Mixes whole encoder frames while every track has one; at the end, what is left, the
    // shorter tracks padded with silence.
    void mix(bool atEnd)
    {
        if (!m_encoder)
            return;
        const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
        const float volume = 1.0f / float(m_sources.size());
        std::vector<float> sum;
        std::vector<float> part;
        for (;;) {
            int available = INT32_MAX;
            int longest = 0;
            for (MixSource& source : m_sources) {
                available = std::min(available, av_audio_fifo_size(source.fifo.get()));
                longest = std::max(longest, av_audio_fifo_size(source.fifo.get()));
            }
            int count = frameSize;
            if (available < frameSize) {
                if (!atEnd || longest == 0)
                    return;
                count = std::min(frameSize, longest);
            }
            sum.assign(size_t(count) * mixChannels, 0.0f);
            part.resize(size_t(count) * mixChannels);
            for (MixSource& source : m_sources) {
                std::fill(part.begin(), part.end(), 0.0f);
                void* planes[1] = {part.data()};
                const int read = std::max(av_audio_fifo_read(source.fifo.get(), planes, count), 0);
                for (size_t i = 0; i < size_t(read); ++i) {
                    for (size_t c = 0; c < size_t(mixChannels); ++c)
                        sum[i * mixChannels + c] += part[i * size_t(source.channels) + (source.channels == 1 ? 0 : c)] * volume;
                }
            }
            av_frame_unref(m_frame.get());
            m_frame->nb_samples = count;
            m_frame->format = AV_SAMPLE_FMT_FLTP;
            m_frame->sample_rate = mixRate;
            av_channel_layout_copy(&m_frame->ch_layout, &m_encoder->ch_layout);
            if (av_frame_get_buffer(m_frame.get(), 0) < 0)
                mixFail(MediaError::Kind::failed, "no memory");
            for (int c = 0; c < mixChannels; ++c) {
                float* plane = reinterpret_cast<float*>(m_frame->data[c]);
                for (int i = 0; i < count; ++i)
                    plane[i] = sum[size_t(i) * mixChannels + size_t(c)];
            }
            m_frame->pts = m_nextPts;
            m_nextPts += count;
            encode(m_frame.get());
        }
    }

    void encode(AVFrame* frame)
    {
        if (avcodec_send_frame(m_encoder.get(), frame) < 0)
            mixFail(MediaError::Kind::failed, "cannot encode the mix");
        while (avcodec_receive_packet(m_encoder.get(), m_packet.get()) == 0) {
            av_packet_rescale_ts(m_packet.get(), m_encoder->time_base, m_outAudio->time_base);
            m_packet->stream_index = m_outAudio->index;
            if (av_interleaved_write_frame(m_output.get(), m_packet.get()) < 0)
                mixFail(MediaError::Kind::failed, "cannot write the mix");
        }
    }

    QString m_to;
    std::function<bool()> m_isCancelled;
    libav::InputPtr m_input;
    libav::OutputPtr m_output;
    int m_videoIndex = -1;
    std::vector<MixSource> m_sources;
    AVStream* m_outVideo = nullptr;
    AVStream* m_outAudio = nullptr;
    libav::CodecContextPtr m_encoder;
    libav::PacketPtr m_packet;
    libav::FramePtr m_frame;
    int64_t m_nextPts = 0;
};

} // namespace

void libavMixDown(const QString& from, const QString& to, const std::function<bool()>& isCancelled)
{
    try {
        Mixdown mixdown(from, to, isCancelled);
        mixdown.run();
    } catch (...) {
        QFile::remove(to);
        throw;
    }
}

} // namespace vl::platform
