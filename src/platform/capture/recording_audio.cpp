#include "platform/capture/recording_audio.h"

#include "support/enum_names.h"

namespace vl::platform {

QString toString(RecordingAudioSource source)
{
    return source == RecordingAudioSource::microphone ? QStringLiteral("microphone") : QStringLiteral("systemAudio");
}

std::optional<RecordingAudioSource> recordingAudioSourceFromString(QStringView text)
{
    return support::fromString<RecordingAudioSource>(text);
}

QList<RecordingAudioSource> RecordingAudio::sources() const
{
    QList<RecordingAudioSource> result;
    if (microphone)
        result.append(RecordingAudioSource::microphone);
    if (systemAudio)
        result.append(RecordingAudioSource::systemAudio);
    return result;
}

} // namespace vl::platform
