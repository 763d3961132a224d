#include "platform/audio/linux/libav_audio_file_reader.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>

namespace vl::platform {

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ResamplerCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

using Format = std::unique_ptr<AVFormatContext, FormatCloser>;

Format open(const QString& path, int* stream)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return nullptr;
    Format format(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return nullptr;
    *stream = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (*stream < 0)
        return nullptr;
    return format;
}

} // namespace

void LibavAudioFileReader::install()
{
    static const LibavAudioFileReader reader;
    setAudioFileReader(&reader);
}

std::optional<AudioFileInfo> LibavAudioFileReader::info(const QString& path) const
{
    int index = -1;
    const Format format = open(path, &index);
    if (!format)
        return std::nullopt;
    const AVStream* stream = format->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->sample_rate <= 0)
        return std::nullopt;
    qint64 frames = 0;
    if (stream->duration > 0)
        frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, parameters->sample_rate});
    else if (format->duration > 0)
        frames = av_rescale(format->duration, parameters->sample_rate, AV_TIME_BASE);
    return AudioFileInfo{frames, double(parameters->sample_rate), parameters->ch_layout.nb_channels};
}

std::vector<float> LibavAudioFileReader::summedMonoSamples(const QString& path, int sampleRate) const
{
    int index = -1;
    const Format format = open(path, &index);
    if (!format)
        throw AudioFileReadError("the audio file cannot be opened");
    const AVCodecParameters* parameters = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        throw AudioFileReadError("no decoder for the audio file");
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        throw AudioFileReadError("the audio decoder cannot be opened");
    const int channels = decoder->ch_layout.nb_channels;
    if (channels <= 0 || decoder->sample_rate <= 0)
        throw AudioFileReadError("the audio file has no usable format");

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* rawResampler = nullptr;
    if (swr_alloc_set_opts2(&rawResampler, &mono, AV_SAMPLE_FMT_FLT, sampleRate, &decoder->ch_layout,
                            decoder->sample_fmt, decoder->sample_rate, 0, nullptr)
        < 0)
        throw AudioFileReadError("the resampler cannot be made");
    std::unique_ptr<SwrContext, ResamplerCloser> resampler(rawResampler);
    // A plain sum of the channels, not an average.
    std::vector<double> matrix(size_t(channels), 1.0);
    if (swr_set_matrix(resampler.get(), matrix.data(), channels) < 0 || swr_init(resampler.get()) < 0)
        throw AudioFileReadError("the resampler cannot be set up");

    std::vector<float> samples;
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    const auto drain = [&](const AVFrame* input) {
        const int capacity = int(swr_get_out_samples(resampler.get(), input ? input->nb_samples : 0)) + 32;
        const size_t at = samples.size();
        samples.resize(at + size_t(capacity));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data() + at)};
        const int converted = swr_convert(resampler.get(), out, capacity,
                                          input ? const_cast<const uint8_t**>(input->extended_data) : nullptr,
                                          input ? input->nb_samples : 0);
        if (converted < 0)
            throw AudioFileReadError("the resampler failed");
        samples.resize(at + size_t(converted));
    };
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            drain(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            receive();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    drain(nullptr);
    return samples;
}

} // namespace vl::platform
