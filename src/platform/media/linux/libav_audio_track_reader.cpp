#include "platform/media/linux/libav_audio_track_reader.h"

#include "platform/media/linux/libav_support.h"
#include "platform/media/track_sample_placer.h"

#include <QFile>

#include <cmath>

namespace vl::platform {

namespace {

constexpr int speechRate = 16000;

libav::InputPtr openTrackInput(const QString& file)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(file).constData(), nullptr, nullptr) < 0)
        throw MediaError(MediaError::Kind::failed, "cannot open the movie");
    libav::InputPtr input(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        throw MediaError(MediaError::Kind::failed, "cannot read the movie's streams");
    return input;
}

class LibavAudioTrackReader final : public AudioTrackReader {
public:
    LibavAudioTrackReader(const QString& file, int track) : m_input(openTrackInput(file))
    {
        int seen = 0;
        for (unsigned i = 0; i < m_input->nb_streams; ++i) {
            if (m_input->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            if (seen++ == track) {
                m_index = int(i);
                break;
            }
        }
        if (track < 0 || m_index < 0)
            throw MediaError(MediaError::Kind::unusable, "no such audio track");
        AVStream* stream = m_input->streams[m_index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        m_decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!m_decoder || avcodec_parameters_to_context(m_decoder.get(), stream->codecpar) < 0 ||
            avcodec_open2(m_decoder.get(), codec, nullptr) < 0)
            throw MediaError(MediaError::Kind::unusable, "cannot decode the audio track");
        AVChannelLayout mono;
        av_channel_layout_default(&mono, 1);
        SwrContext* raw = nullptr;
        if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, speechRate, &m_decoder->ch_layout,
                                m_decoder->sample_fmt, m_decoder->sample_rate, 0, nullptr) < 0 ||
            swr_init(raw) < 0) {
            swr_free(&raw);
            throw MediaError(MediaError::Kind::unusable, "cannot resample the audio track");
        }
        m_resampler.reset(raw);
        // The movie's length, not the track's; a duration that is not finite gives nothing.
        m_duration = m_input->duration > 0 ? double(m_input->duration) / AV_TIME_BASE : 0.0;
        m_placer = TrackSamplePlacer(qint64(std::ceil(std::max(0.0, m_duration) * speechRate)));
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
    }

    double duration() const override { return m_duration; }

    std::vector<float> nextBlock() override
    {
        std::vector<float> block;
        while (block.empty() && !m_finished && !m_placer.isFull()) {
            const int code = av_read_frame(m_input.get(), m_packet.get());
            if (code < 0) {
                avcodec_send_packet(m_decoder.get(), nullptr);
                drain(block);
                m_finished = true;
                break;
            }
            if (m_packet->stream_index == m_index && avcodec_send_packet(m_decoder.get(), m_packet.get()) >= 0)
                drain(block);
            av_packet_unref(m_packet.get());
        }
        return block;
    }

private:
    void drain(std::vector<float>& block)
    {
        AVStream* stream = m_input->streams[m_index];
        while (avcodec_receive_frame(m_decoder.get(), m_frame.get()) == 0) {
            const int64_t pts = m_frame->best_effort_timestamp;
            const int capacity = swr_get_out_samples(m_resampler.get(), m_frame->nb_samples) + 64;
            // What the resampler still holds from earlier frames comes out first.
            const double delay = double(swr_get_delay(m_resampler.get(), speechRate));
            m_scratch.resize(size_t(std::max(capacity, 0)));
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_scratch.data())};
            const int converted = swr_convert(m_resampler.get(), out, capacity,
                                              const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
            if (converted > 0 && pts != AV_NOPTS_VALUE) {
                const double seconds = double(pts) * av_q2d(stream->time_base);
                if (std::isfinite(seconds)) {
                    const qint64 start = qint64(std::round(seconds * speechRate - delay));
                    m_placer.place(start, m_scratch.data(), converted, block);
                }
            }
            av_frame_unref(m_frame.get());
        }
    }

    libav::InputPtr m_input;
    int m_index = -1;
    libav::CodecContextPtr m_decoder;
    libav::ResamplerPtr m_resampler;
    libav::PacketPtr m_packet;
    libav::FramePtr m_frame;
    double m_duration = 0;
    TrackSamplePlacer m_placer{0};
    std::vector<float> m_scratch;
    bool m_finished = false;
};

} // namespace

std::unique_ptr<AudioTrackReader> openLibavAudioTrack(const QString& file, int track)
{
    return std::make_unique<LibavAudioTrackReader>(file, track);
}

int libavAudioTrackCount(const QString& file)
{
    const libav::InputPtr input = openTrackInput(file);
    int count = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            ++count;
    }
    return count;
}

} // namespace vl::platform
