#include "recording/engine/transcript/recording_transcriber.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace vl::recording {

RecordingTrackPlan::RecordingTrackPlan(const QList<RecordingAudioSource>& labels, int trackCount)
{
    if (trackCount <= 0) {
        labelsDisagree = !labels.isEmpty();
        return;
    }
    if (trackCount != labels.size()) {
        candidates = {{0, std::nullopt}};
        labelsDisagree = true;
        return;
    }
    for (RecordingAudioSource source : {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}) {
        const qsizetype index = labels.indexOf(source);
        if (index >= 0)
            candidates.append({int(index), source});
    }
}

RecordingTranscriber::RecordingTranscriber(std::shared_ptr<speech::RecordingSpeechRecognizing> speech,
                                           std::shared_ptr<const RecordingAudioTrackReading> audio)
    : m_speech(std::move(speech))
    , m_audio(std::move(audio))
    , m_opening(std::make_shared<RecordingSpeechOpening>(m_speech))
{
}

std::optional<qint64> RecordingTranscriber::firstSound(const std::vector<float>& samples)
{
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) >= RecordingLineTiming::voiceFloor)
            return qint64(i);
    }
    return std::nullopt;
}

QCoro::Task<RecordingTranscript> RecordingTranscriber::transcript(RecordingVideo video,
                                                                  std::function<void(double)> progress,
                                                                  support::CancellationToken cancel) const
{
    auto audio = m_audio;
    auto opening = m_opening;
    const int trackCount = audio->audioTrackCount(video.file);
    const RecordingTrackPlan plan(video.audioTracks, trackCount);
    QList<RecordingTranscriptLine> prefix;
    if (plan.labelsDisagree)
        prefix.append(RecordingTranscriptLine::gap(0, video.duration, RecordingTranscriptGap::trackLabelsDisagree));
    if (plan.candidates.isEmpty()) {
        prefix.append(RecordingTranscriptLine::gap(0, video.duration, RecordingTranscriptGap::noAudio));
        co_return RecordingTranscript{std::nullopt, std::nullopt, prefix};
    }
    std::shared_ptr<speech::RecordingSpeechSession> session;
    std::optional<RecordingTranscript> winner;
    std::exception_ptr failure;
    try {
        for (const RecordingTrackPlan::Candidate& candidate : plan.candidates) {
            if (cancel.isCancelled())
                throw RecordingTranscriptionCancelled();
            // Decoding runs off the main thread.
            QFuture<std::vector<float>> reading = QtConcurrent::run(
                [audio, file = video.file, track = candidate.track, cancel] { return audio->samples(file, track, cancel); });
            std::vector<float> read;
            try {
                read = co_await reading;
            } catch (const RecordingTrackReadCancelled&) {
                throw RecordingTranscriptionCancelled();
            }
            const auto samples = std::make_shared<const std::vector<float>>(std::move(read));
            const std::optional<qint64> sound = firstSound(*samples);
            if (!sound)
                continue;
            if (!session)
                session = co_await opening->open(cancel);
            if (cancel.isCancelled())
                throw RecordingTranscriptionCancelled();
            const speech::RecordingSpeechTranscript heard = co_await session->transcribe(samples, *sound, progress);
            if (cancel.isCancelled())
                throw RecordingTranscriptionCancelled();
            const QList<RecordingTranscriptLine> lines = RecordingTranscriptLine::lines(heard.segments, *samples);
            const bool anySpeech =
                std::any_of(lines.cbegin(), lines.cend(), [](const RecordingTranscriptLine& line) { return line.isSpeech(); });
            if (anySpeech) {
                winner = RecordingTranscript{heard.language, candidate.source, prefix + lines};
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (session) {
        try {
            co_await session->close();
        } catch (...) {
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    if (winner)
        co_return *winner;
    prefix.append(RecordingTranscriptLine::gap(0, video.duration, RecordingTranscriptGap::noSpeech));
    co_return RecordingTranscript{std::nullopt, std::nullopt, prefix};
}

} // namespace vl::recording
