#pragma once

// Recordings read through libavformat/libavcodec; libswresample sums every channel into one (a
// plain sum, the matrix all ones) and resamples to the rate asked for, as 32-bit floats.
#include "platform/audio/audio_file_reader.h"

namespace vl::platform {

class LibavAudioFileReader final : public AudioFileReading {
public:
    std::optional<AudioFileInfo> info(const QString& path) const override;
    std::vector<float> summedMonoSamples(const QString& path, int sampleRate) const override;
    // Seeks to each window and decodes only what covers it, whatever the format.
    std::optional<std::vector<std::vector<float>>> firstChannelWindows(const QString& path,
                                                                       const std::vector<qint64>& starts,
                                                                       int count) const override;
    // Installs the libav reader as the process's reader.
    static void install();
};

} // namespace vl::platform
