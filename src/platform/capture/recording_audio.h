#pragma once

// The two audio sources of a take and which of them a take records.
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace vl::platform {

enum class RecordingAudioSource { microphone, systemAudio };

constexpr std::array<RecordingAudioSource, 2> allCasesOf(RecordingAudioSource)
{
    return {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio};
}

// "microphone", "systemAudio": the coded form in JSON and the word in log lines.
QString toString(RecordingAudioSource source);
std::optional<RecordingAudioSource> recordingAudioSourceFromString(QStringView text);

inline size_t qHash(RecordingAudioSource source, size_t seed = 0) noexcept
{
    return seed ^ (static_cast<size_t>(source) + 0x9e3779b9u);
}

struct RecordingAudio {
    bool microphone = false;
    bool systemAudio = false;

    // The switched-on sources, microphone first.
    QList<RecordingAudioSource> sources() const;
    friend bool operator==(const RecordingAudio&, const RecordingAudio&) = default;
};

} // namespace vl::platform
