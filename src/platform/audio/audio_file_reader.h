#pragma once

// Reading recordings: their length, and their samples summed over the channels (a plain sum, not
// an average) and resampled to one rate, as 32-bit floats. The Linux backend reads every format
// libav knows; WavAudioFileReader reads linear PCM WAVE files alone and stands in for tests.
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace vl::platform {

class AudioFileReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AudioFileInfo {
    qint64 frames = 0;
    double sampleRate = 0;
    int channelCount = 0;
};

class AudioFileReading {
public:
    virtual ~AudioFileReading() = default;
    // None when the file cannot be opened as audio.
    virtual std::optional<AudioFileInfo> info(const QString& path) const = 0;
    // Throws AudioFileReadError. Thread-safe.
    virtual std::vector<float> summedMonoSamples(const QString& path, int sampleRate) const = 0;
    // Windows of the first channel: for each start frame, up to `count` frames (fewer at the end,
    // none where the read fails), without reading the rest of the file. None when the file cannot
    // be opened. This base reads linear PCM WAVE files, which recordings and spoken translations
    // are. Thread-safe.
    virtual std::optional<std::vector<std::vector<float>>> firstChannelWindows(const QString& path,
                                                                               const std::vector<qint64>& starts,
                                                                               int count) const;
};

class WavAudioFileReader final : public AudioFileReading {
public:
    std::optional<AudioFileInfo> info(const QString& path) const override;
    std::vector<float> summedMonoSamples(const QString& path, int sampleRate) const override;
};

// The process's reader: libav's when the Linux backends are linked in, else the WAVE reader.
const AudioFileReading& audioFileReader();
void setAudioFileReader(const AudioFileReading* reader);

} // namespace vl::platform
