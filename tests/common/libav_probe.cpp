#include "common/libav_probe.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vl::test {

std::optional<LibavAudioProbe> probeAudioWithLibav(const QString& path)
{
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) != 0)
        return std::nullopt;
    std::optional<LibavAudioProbe> probe;
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVStream* stream = context->streams[index];
            const AVCodecParameters* parameters = stream->codecpar;
            probe = LibavAudioProbe{};
            probe->codec = QString::fromLatin1(avcodec_get_name(parameters->codec_id));
            probe->sampleRate = parameters->sample_rate;
            probe->channels = parameters->ch_layout.nb_channels;
            probe->bitRate = parameters->bit_rate;
            if (stream->duration != AV_NOPTS_VALUE) {
                probe->frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, parameters->sample_rate});
                probe->seconds = double(stream->duration) * av_q2d(stream->time_base);
            }
        }
    }
    avformat_close_input(&context);
    return probe;
}

} // namespace vl::test
