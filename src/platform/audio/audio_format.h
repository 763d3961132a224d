#pragma once

// Linear PCM as the microphone delivers it and as recordings keep it: interleaved frames of one
// sample per channel, in the device's own rate and sample type.
#include <QByteArray>

namespace vl::platform {

enum class AudioSampleType { int16, int32, float32 };

struct AudioFormat {
    double sampleRate = 0;
    int channelCount = 0;
    AudioSampleType sampleType = AudioSampleType::int16;

    int bytesPerSample() const { return sampleType == AudioSampleType::int16 ? 2 : 4; }
    int bytesPerFrame() const { return bytesPerSample() * channelCount; }
    bool isUsable() const { return sampleRate > 0 && channelCount > 0; }
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// One buffer of interleaved frames in `format`.
struct AudioBuffer {
    AudioFormat format;
    QByteArray bytes;

    qint64 frameLength() const { return format.bytesPerFrame() > 0 ? bytes.size() / format.bytesPerFrame() : 0; }
    // The first channel's sample of a frame, scaled to -1...1.
    float firstChannelSample(qint64 frame) const;
};

} // namespace vl::platform
