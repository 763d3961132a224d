#pragma once

// Small helpers shared by the libav media backends: owners for libav objects and error text.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <malloc.h>

#include <cstring>
#include <memory>
#include <string>

namespace vl::platform::libav {

struct CodecContextCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct ScalerCloser {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerCloser>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerCloser>;
using FifoPtr = std::unique_ptr<AVAudioFifo, FifoCloser>;
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

// A scaler that divides each picture among threads of its own (one per processor this process may
// use), made again when its sizes, formats or flags change. Only `scale` divides the work: the
// plain sws_scale of such a context runs on the calling thread alone.
class ThreadedScaler {
public:
    SwsContext* get(int sourceWidth, int sourceHeight, AVPixelFormat sourceFormat, int width, int height,
                    AVPixelFormat format, int flags)
    {
        const Key key{sourceWidth, sourceHeight, sourceFormat, width, height, format, flags};
        if (m_context && key == m_key)
            return m_context.get();
        m_context.reset(sws_alloc_context());
        SwsContext* c = m_context.get();
        if (!c || av_opt_set_int(c, "srcw", sourceWidth, 0) < 0 || av_opt_set_int(c, "srch", sourceHeight, 0) < 0
            || av_opt_set_int(c, "src_format", sourceFormat, 0) < 0 || av_opt_set_int(c, "dstw", width, 0) < 0
            || av_opt_set_int(c, "dsth", height, 0) < 0 || av_opt_set_int(c, "dst_format", format, 0) < 0
            || av_opt_set_int(c, "sws_flags", flags, 0) < 0 || av_opt_set_int(c, "threads", 0, 0) < 0
            || sws_init_context(c, nullptr, nullptr) < 0) {
            m_context.reset();
            return nullptr;
        }
        m_key = key;
        return c;
    }

    // `source` (reference-counted, as decoded) into `destination` (allocated at the output size).
    bool scale(AVFrame* destination, const AVFrame* source)
    {
        return m_context && sws_scale_frame(m_context.get(), destination, source) >= 0;
    }

private:
    struct Key {
        int sourceWidth = 0;
        int sourceHeight = 0;
        AVPixelFormat sourceFormat = AV_PIX_FMT_NONE;
        int width = 0;
        int height = 0;
        AVPixelFormat format = AV_PIX_FMT_NONE;
        int flags = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key m_key;
    std::unique_ptr<SwsContext, ScalerCloser> m_context;
};

// Whether the file's header already gives every parameter a decoder needs: the QuickTime family
// (our own movies, fragmented or not) states codec, size, sample rate and channels in its sample
// descriptions. Probing reads on and decodes seven frames of an H.264 track to learn its picture
// format, which the decoder learns anyway: tens of milliseconds and a 1080p frame pool per open.
inline bool headerDescribesStreams(const AVFormatContext* input)
{
    if (!input->iformat || std::strncmp(input->iformat->name, "mov,", 4) != 0 || input->nb_streams == 0)
        return false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && (p->codec_id == AV_CODEC_ID_NONE || p->width <= 0 || p->height <= 0))
            return false;
        if (p->codec_type == AVMEDIA_TYPE_AUDIO
            && (p->codec_id == AV_CODEC_ID_NONE || p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0))
            return false;
    }
    return true;
}

// The parameters for decoding or copying the streams: from the header when it has them all, else
// probed. A stream's start time is then known once its first packet is read.
inline int readStreamParameters(AVFormatContext* input)
{
    return headerDescribesStreams(input) ? 0 : avformat_find_stream_info(input, nullptr);
}

// Hands back to the system what a finished movie job freed. glibc keeps freed memory in the arena
// of the thread that used it (encoder, decoder and worker threads each have one), so the tens of
// megabytes of frames of a take or an export would stay resident, and the next job's threads take
// fresh pages beside them.
inline void releaseFreedMemory()
{
    malloc_trim(0);
}

inline std::string errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// An output context that closes its file and frees itself.
struct OutputCloser {
    void operator()(AVFormatContext* context) const
    {
        if (!context)
            return;
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

} // namespace vl::platform::libav
