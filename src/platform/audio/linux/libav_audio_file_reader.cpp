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

// Sample `at` of the first channel of a decoded frame, as a float in -1...1.
float firstChannelSample(const AVFrame& frame, int at)
{
    const auto format = AVSampleFormat(frame.format);
    const int channels = frame.ch_layout.nb_channels;
    // Interleaved formats keep the first channel at every `channels`-th sample of plane 0.
    const int index = av_sample_fmt_is_planar(format) ? at : at * channels;
    const uint8_t* plane = frame.extended_data[0];
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8: return (float(plane[index]) - 128.0f) / 128.0f;
    case AV_SAMPLE_FMT_S16: return float(reinterpret_cast<const int16_t*>(plane)[index]) / 32768.0f;
    case AV_SAMPLE_FMT_S32: return float(double(reinterpret_cast<const int32_t*>(plane)[index]) / 2147483648.0);
    case AV_SAMPLE_FMT_S64: return float(double(reinterpret_cast<const int64_t*>(plane)[index]) / 9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(plane)[index];
    case AV_SAMPLE_FMT_DBL: return float(reinterpret_cast<const double*>(plane)[index]);
    default: return 0.0f;
    }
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

std::optional<std::vector<std::vector<float>>> LibavAudioFileReader::firstChannelWindows(const QString& path,
                                                                                       const std::vector<qint64>& starts,
                                                                                       int count) const
{
    int index = -1;
    const Format format = open(path, &index);
    if (!format)
        return std::nullopt;
    AVStream* stream = format->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec || parameters->sample_rate <= 0)
        return std::nullopt;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;
    const AVRational frameBase{1, parameters->sample_rate};
    const qint64 origin = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());

    std::vector<std::vector<float>> windows;
    windows.reserve(starts.size());
    for (const qint64 start : starts) {
        std::vector<float>& window = windows.emplace_back();
        if (start < 0 || count <= 0)
            continue;
        const qint64 end = start + count;
        const qint64 target = origin + av_rescale_q(start, frameBase, stream->time_base);
        if (av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD) < 0)
            continue;
        avcodec_flush_buffers(decoder.get());
        window.assign(size_t(count), 0.0f);
        qint64 filledTo = start; // frames before this one are in the window
        qint64 next = -1;        // where the next decoded frame starts when it carries no time
        bool done = false;
        const auto take = [&] {
            while (!done && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
                const qint64 pts = frame->best_effort_timestamp;
                qint64 first = pts != AV_NOPTS_VALUE ? av_rescale_q(pts - origin, stream->time_base, frameBase)
                                                     : (next >= 0 ? next : start);
                next = first + frame->nb_samples;
                for (qint64 at = std::max(first, start); at < std::min(next, end); ++at)
                    window[size_t(at - start)] = firstChannelSample(*frame, int(at - first));
                if (next > filledTo)
                    filledTo = std::min(next, end);
                done = next >= end;
                av_frame_unref(frame.get());
            }
        };
        while (!done && av_read_frame(format.get(), packet.get()) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
                take();
            av_packet_unref(packet.get());
        }
        if (!done) {
            // The end of the file: what the decoder still holds.
            avcodec_send_packet(decoder.get(), nullptr);
            take();
        }
        // Fewer frames at the end of the file; none when nothing could be read.
        window.resize(size_t(std::max<qint64>(filledTo - start, 0)));
    }
    return windows;
}

} // namespace vl::platform
