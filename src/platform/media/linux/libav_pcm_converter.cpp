#include "platform/media/linux/libav_pcm_converter.h"

#include "platform/media/linux/libav_support.h"

#include <cmath>

namespace vl::platform {

namespace {

AVSampleFormat interleavedFormat(AudioSampleType type)
{
    switch (type) {
    case AudioSampleType::int16: return AV_SAMPLE_FMT_S16;
    case AudioSampleType::int32: return AV_SAMPLE_FMT_S32;
    case AudioSampleType::float32: return AV_SAMPLE_FMT_FLT;
    }
    return AV_SAMPLE_FMT_NONE;
}

class LibavPcmConverter final : public PcmConverter {
public:
    LibavPcmConverter(AudioFormat from, AudioFormat to, libav::ResamplerPtr resampler)
        : m_from(from), m_to(to), m_resampler(std::move(resampler))
    {
    }
    AudioFormat input() const override { return m_from; }
    AudioFormat output() const override { return m_to; }

    std::optional<AudioBuffer> convert(const AudioBuffer& buffer) override
    {
        const qint64 frames = buffer.frameLength();
        if (frames <= 0 || frames > INT32_MAX || !(buffer.format == m_from))
            return std::nullopt;
        // ceil(target rate × n ÷ source rate) + 64 frames of headroom for the resampler's delay.
        const double capacity = std::ceil(m_to.sampleRate * double(frames) / m_from.sampleRate) + 64;
        if (!std::isfinite(capacity) || capacity > INT32_MAX)
            return std::nullopt;
        AudioBuffer output{m_to, QByteArray(qsizetype(capacity) * m_to.bytesPerFrame(), Qt::Uninitialized)};
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(output.bytes.data())};
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(buffer.bytes.constData())};
        const int converted = swr_convert(m_resampler.get(), out, int(capacity), in, int(frames));
        if (converted <= 0)
            return std::nullopt;
        output.bytes.truncate(qsizetype(converted) * m_to.bytesPerFrame());
        return output;
    }

private:
    AudioFormat m_from;
    AudioFormat m_to;
    libav::ResamplerPtr m_resampler;
};

} // namespace

std::unique_ptr<PcmConverter> makeLibavPcmConverter(const AudioFormat& from, const AudioFormat& to)
{
    if (!from.isUsable() || !to.isUsable() || from.channelCount > 2 || to.channelCount > 2)
        return nullptr;
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    av_channel_layout_default(&inLayout, from.channelCount);
    av_channel_layout_default(&outLayout, to.channelCount);
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &outLayout, interleavedFormat(to.sampleType), int(std::lround(to.sampleRate)), &inLayout,
                            interleavedFormat(from.sampleType), int(std::lround(from.sampleRate)), 0, nullptr) < 0 ||
        swr_init(raw) < 0) {
        swr_free(&raw);
        return nullptr;
    }
    return std::make_unique<LibavPcmConverter>(from, to, libav::ResamplerPtr(raw));
}

} // namespace vl::platform
