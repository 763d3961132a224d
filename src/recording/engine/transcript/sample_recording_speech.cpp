#include "recording/engine/transcript/sample_recording_speech.h"

#include "recording/engine/transcript/recording_transcript.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vl::recording {

namespace {

class SampleRecordingSpeechSession final : public speech::RecordingSpeechSession {
public:
    SampleRecordingSpeechSession(std::shared_ptr<platform::SampleSpeechRecognizing> recogniser, QString locale)
        : m_recogniser(std::move(recogniser)), m_locale(std::move(locale))
    {
    }

    QCoro::Task<speech::RecordingSpeechTranscript> transcribe(std::shared_ptr<const std::vector<float>> samples,
                                                              qint64, std::function<void(double)> progress) override
    {
        if (!m_recogniser || m_closed->load())
            throw RecordingTranscriptionCancelled();
        auto recogniser = m_recogniser;
        auto closed = m_closed;
        const QString locale = m_locale;
        QFuture<QList<platform::RecognitionResult>> running = QtConcurrent::run([=] {
            std::vector<qint16> pcm(samples->size());
            std::transform(samples->cbegin(), samples->cend(), pcm.begin(), [](float v) {
                return qint16(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
            });
            QList<platform::RecognitionResult> results;
            const double total = double(std::max<std::size_t>(pcm.size(), 1));
            recogniser->recogniseSamples(
                locale, pcm,
                [&](std::optional<platform::RecognitionResult> result, std::optional<QString>) {
                    if (!result || result->segments.isEmpty())
                        return;
                    results.append(*result);
                    const auto& last = result->segments.last();
                    if (progress)
                        progress(std::clamp((last.timestamp + last.duration) * 16000.0 / total, 0.0, 1.0));
                },
                [closed] { return closed->load(); });
            return results;
        });
        const QList<platform::RecognitionResult> results = co_await running;
        if (m_closed->load())
            throw RecordingTranscriptionCancelled();
        if (progress)
            progress(1.0);
        co_return speech::RecordingSpeechTranscript{QStringLiteral("en"), SampleRecordingSpeech::segments(results)};
    }

    QCoro::Task<void> close() override
    {
        m_closed->store(true);
        m_recogniser.reset();
        co_return;
    }

private:
    std::shared_ptr<platform::SampleSpeechRecognizing> m_recogniser;
    QString m_locale;
    std::shared_ptr<std::atomic<bool>> m_closed = std::make_shared<std::atomic<bool>>(false);
};

} // namespace

SampleRecordingSpeech::SampleRecordingSpeech(Factory make, std::function<bool()> available, QString locale)
    : m_make(std::move(make)), m_available(std::move(available)), m_locale(std::move(locale))
{
}

QCoro::Task<std::shared_ptr<speech::RecordingSpeechSession>> SampleRecordingSpeech::openSession()
{
    if (!m_make || (m_available && !m_available()))
        throw speech::RecordingTranscriptFailure::speechModelMissing();
    std::shared_ptr<platform::SampleSpeechRecognizing> recogniser = m_make();
    if (!recogniser)
        throw speech::RecordingTranscriptFailure::speechModelMissing();
    co_return std::make_shared<SampleRecordingSpeechSession>(std::move(recogniser), m_locale);
}

QList<speech::RecordingSpeechSegment> SampleRecordingSpeech::segments(const QList<platform::RecognitionResult>& results)
{
    QList<speech::RecordingSpeechSegment> segments;
    for (const platform::RecognitionResult& result : results) {
        if (result.segments.isEmpty())
            continue;
        speech::RecordingSpeechSegment segment;
        QStringList words;
        for (const platform::RecognizedSegment& word : result.segments) {
            segment.tokens.append({word.word, word.timestamp, word.timestamp + word.duration, 0.0f});
            words.append(word.word);
        }
        segment.text = words.join(QLatin1Char(' '));
        segment.start = segment.tokens.first().start;
        segment.end = segment.tokens.last().end;
        segments.append(segment);
    }
    return segments;
}

FallbackRecordingSpeech::FallbackRecordingSpeech(std::shared_ptr<speech::RecordingSpeechRecognizing> preferred,
                                                 std::shared_ptr<speech::RecordingSpeechRecognizing> fallback)
    : m_preferred(std::move(preferred)), m_fallback(std::move(fallback))
{
}

QCoro::Task<std::shared_ptr<speech::RecordingSpeechSession>> FallbackRecordingSpeech::openSession()
{
    auto preferred = m_preferred;
    auto fallback = m_fallback;
    std::shared_ptr<speech::RecordingSpeechSession> session;
    bool missing = !preferred;
    if (preferred) {
        try {
            session = co_await preferred->openSession();
        } catch (const RecordingTranscriptionCancelled&) {
            throw;
        } catch (...) {
            // No whisper.cpp library or no model: the on-device fallback transcribes instead.
            missing = true;
        }
    }
    if (!missing)
        co_return session;
    co_return co_await fallback->openSession();
}

} // namespace vl::recording
