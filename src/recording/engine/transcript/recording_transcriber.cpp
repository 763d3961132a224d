#include "recording/engine/transcript/recording_transcriber.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>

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
                                           std::shared_ptr<const RecordingAudioTrackReading> audio, qint64 chunkSamples)
    : m_speech(std::move(speech))
    , m_audio(std::move(audio))
    , m_opening(std::make_shared<RecordingSpeechOpening>(m_speech))
    , m_chunkSamples(std::max<qint64>(RecordingLineTiming::frameLength,
                                      chunkSamples / RecordingLineTiming::frameLength * RecordingLineTiming::frameLength))
{
}

qint64 RecordingTranscriber::cutPoint(const std::vector<float>& pending, qint64 chunk, qint64 lookback)
{
    const qint64 frame = RecordingLineTiming::frameLength;
    const qint64 end = std::min<qint64>(chunk, qint64(pending.size())) / frame * frame;
    if (end <= frame)
        return std::max<qint64>(1, std::min<qint64>(qint64(pending.size()), frame));
    const qint64 from = std::max(frame, (end - std::max<qint64>(lookback, frame)) / frame * frame);
    const float floorSquared = RecordingLineTiming::voiceFloor * RecordingLineTiming::voiceFloor;
    qint64 quietest = from;
    float quietestSum = std::numeric_limits<float>::max();
    qint64 runStart = -1;
    qint64 bestStart = -1;
    qint64 bestFrames = 0;
    for (qint64 at = from; at < end; at += frame) {
        float sum = 0;
        for (qint64 k = at; k < at + frame; ++k)
            sum += pending[std::size_t(k)] * pending[std::size_t(k)];
        if (sum < quietestSum) {
            quietestSum = sum;
            quietest = at;
        }
        if (sum < floorSquared * float(frame)) {
            if (runStart < 0)
                runStart = at;
            const qint64 frames = (at + frame - runStart) / frame;
            if (frames > bestFrames) {
                bestFrames = frames;
                bestStart = runStart;
            }
        } else {
            runStart = -1;
        }
    }
    if (bestFrames > 0)
        return bestStart + (bestFrames / 2) * frame;
    return quietest;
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
    const qint64 chunk = m_chunkSamples;
    const qint64 lookback = std::min<qint64>(chunk / 2, qint64(RecordingLineTiming::sampleRate) * 10);
    const double total = std::max(1.0, video.duration * RecordingLineTiming::sampleRate);
    try {
        for (const RecordingTrackPlan::Candidate& candidate : plan.candidates) {
            if (cancel.isCancelled())
                throw RecordingTranscriptionCancelled();
            // The track's reader and the samples read but not yet transcribed: at most a stretch
            // and a block.
            auto blocks = std::make_shared<std::unique_ptr<RecordingTrackBlocks>>();
            auto pending = std::make_shared<std::vector<float>>();
            bool ended = false;
            qint64 offset = 0;
            RecordingVoicedRunsBuilder runs;
            QList<speech::RecordingSpeechSegment> segments;
            std::optional<QString> language;
            bool heardSound = false;
            for (;;) {
                if (cancel.isCancelled())
                    throw RecordingTranscriptionCancelled();
                if (!ended && qint64(pending->size()) < chunk) {
                    // Decoding runs off the main thread; its error comes back as it was thrown
                    // (QtConcurrent would wrap it).
                    QFuture<std::pair<bool, std::exception_ptr>> filling = QtConcurrent::run(
                        [audio, file = video.file, track = candidate.track, blocks, pending, cancel, chunk] {
                            try {
                                if (!*blocks)
                                    *blocks = audio->blocks(file, track);
                                while (qint64(pending->size()) < chunk) {
                                    const std::vector<float> block = (*blocks)->next(cancel);
                                    if (block.empty())
                                        return std::pair<bool, std::exception_ptr>(true, nullptr);
                                    pending->insert(pending->end(), block.begin(), block.end());
                                }
                                return std::pair<bool, std::exception_ptr>(false, nullptr);
                            } catch (const RecordingTrackReadCancelled&) {
                                return std::pair<bool, std::exception_ptr>(
                                    true, std::make_exception_ptr(RecordingTranscriptionCancelled()));
                            } catch (...) {
                                return std::pair<bool, std::exception_ptr>(true, std::current_exception());
                            }
                        });
                    std::pair<bool, std::exception_ptr> filled = co_await filling;
                    if (filled.second)
                        std::rethrow_exception(filled.second);
                    ended = filled.first;
                }
                if (pending->empty())
                    break;
                const qint64 cut = ended && qint64(pending->size()) <= chunk ? qint64(pending->size())
                                                                             : cutPoint(*pending, chunk, lookback);
                auto stretch = std::make_shared<const std::vector<float>>(pending->begin(), pending->begin() + cut);
                pending->erase(pending->begin(), pending->begin() + cut);
                runs.add(stretch->data(), stretch->size());
                const qint64 from = offset;
                offset += cut;
                const bool last = ended && pending->empty();
                const std::optional<qint64> sound = firstSound(*stretch);
                if (!sound)
                    continue;
                heardSound = true;
                if (!session)
                    session = co_await opening->open(cancel);
                if (cancel.isCancelled())
                    throw RecordingTranscriptionCancelled();
                // Each stretch moves the track's progress across its own share.
                const double a = std::min(1.0, double(from) / total);
                const double b = last ? 1.0 : std::min(1.0, double(offset) / total);
                std::function<void(double)> stretchProgress;
                if (progress)
                    stretchProgress = [progress, a, b](double f) { progress(a + std::clamp(f, 0.0, 1.0) * (b - a)); };
                const speech::RecordingSpeechTranscript heard = co_await session->transcribe(stretch, *sound, stretchProgress);
                if (cancel.isCancelled())
                    throw RecordingTranscriptionCancelled();
                if (!language)
                    language = heard.language;
                const double shift = double(from) / RecordingLineTiming::sampleRate;
                for (speech::RecordingSpeechSegment segment : heard.segments) {
                    segment.start += shift;
                    segment.end += shift;
                    for (speech::RecordingSpeechToken& token : segment.tokens) {
                        token.start += shift;
                        token.end += shift;
                    }
                    segments.append(segment);
                }
            }
            blocks.reset();
            if (!heardSound)
                continue;
            const QList<RecordingTranscriptLine> lines = RecordingTranscriptLine::linesFromRuns(segments, runs.finish());
            const bool anySpeech =
                std::any_of(lines.cbegin(), lines.cend(), [](const RecordingTranscriptLine& line) { return line.isSpeech(); });
            if (anySpeech) {
                winner = RecordingTranscript{language, candidate.source, prefix + lines};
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
