#pragma once

// Audio tools of the writer and the router on interleaved linear PCM: converting a buffer into a
// track's format (one converter kept while the incoming format stays the same), and the stateless
// helpers for silence, trimming and the meter level. Failures are the absence of a result.
#include "platform/audio/audio_format.h"
#include "platform/media/pcm_converter.h"

#include <memory>
#include <optional>

namespace vl::platform {
class MediaSystem;
}

namespace vl::recording {

using platform::AudioBuffer;
using platform::AudioFormat;

class RecordingAudioConformer {
public:
    explicit RecordingAudioConformer(platform::MediaSystem* media) : m_media(media) {}

    // `buffer` in `target`: the same buffer when the formats are the same, else converted.
    std::optional<AudioBuffer> conform(const AudioBuffer& buffer, const AudioFormat& target);

    // Linear PCM with a positive rate and one or two channels.
    static bool isConformable(const AudioFormat& format);
    static bool isSameFormat(const AudioFormat& a, const AudioFormat& b);
    // 48 kHz 32-bit float with `channels` channels.
    static AudioFormat writerFormat(int channels);
    // `frames` frames of digital silence; none for a count out of 1...2^32-1 or an unusable format.
    static std::optional<AudioBuffer> silence(qint64 frames, const AudioFormat& format);
    // The frames after the first `count`; none unless 0 < count < the buffer's frames.
    static std::optional<AudioBuffer> droppingLeadingFrames(qint64 count, const AudioBuffer& buffer);
    // The meter level: RMS in dBFS mapped linearly from -54...-6 onto 0...1.
    static float level(const AudioBuffer& buffer);
    static float rootMeanSquare(const AudioBuffer& buffer);

private:
    platform::MediaSystem* m_media;
    std::unique_ptr<platform::PcmConverter> m_converter;
    std::optional<AudioFormat> m_converterInput;
};

} // namespace vl::recording
