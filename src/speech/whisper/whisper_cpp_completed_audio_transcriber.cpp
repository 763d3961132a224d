#include "speech/whisper/whisper_cpp_completed_audio_transcriber.h"

#include "speech/dictation/dictation_language.h"
#include "speech/dictation_error.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent>

#include <cmath>

namespace vl::speech {

WhisperCppCompletedAudioTranscriber::WhisperCppCompletedAudioTranscriber(std::shared_ptr<WhisperCppTranscribing> runtime,
                                                                         LoadSamples loadSamples)
    : m_runtime(std::move(runtime)), m_loadSamples(std::move(loadSamples))
{
    if (!m_loadSamples) {
        m_loadSamples = [](QString audioURL) -> QCoro::Task<std::vector<float>> {
            // QtConcurrent wraps foreign exceptions: the outcome carries the error itself.
            struct Outcome {
                std::vector<float> samples;
                std::exception_ptr error;
            };
            auto decoding = QtConcurrent::run([audioURL]() -> Outcome {
                try {
                    return {decodeSamples(audioURL, platform::audioFileReader()), nullptr};
                } catch (...) {
                    return {{}, std::current_exception()};
                }
            });
            Outcome outcome = co_await decoding;
            if (outcome.error)
                std::rethrow_exception(outcome.error);
            std::vector<float> samples = std::move(outcome.samples);
            co_return samples;
        };
    }
}

WhisperCppCompletedAudioTranscriber::~WhisperCppCompletedAudioTranscriber()
{
    *m_alive = false;
}

QCoro::Task<std::shared_ptr<WhisperCppCompletedAudioTranscriber>>
WhisperCppCompletedAudioTranscriber::load(QString modelFile, WhisperCppLibrary& library)
{
    auto loading = WhisperCppRuntime::load(modelFile, WhisperCppRuntime::QualityOfService::userInitiated, library);
    auto runtime = co_await std::move(loading);
    try {
        auto warmUp = runtime->transcribe(std::make_shared<const std::vector<float>>(16000, 0.0f), QStringLiteral("en"),
                                          std::make_shared<WhisperCppAbortFlag>());
        co_await std::move(warmUp);
    } catch (...) {
    }
    co_return std::make_shared<WhisperCppCompletedAudioTranscriber>(runtime);
}

QString WhisperCppCompletedAudioTranscriber::whisperLanguageCode(const QString& requested)
{
    if (requested.normalized(QString::NormalizationForm_C) == QLatin1String("auto") || requested.isEmpty())
        return QStringLiteral("auto");
    const QString language = localeParts(requested).language;
    return language.isEmpty() ? QStringLiteral("auto") : language;
}

void WhisperCppCompletedAudioTranscriber::normalisePeak(std::vector<float>& samples)
{
    float peak = 0;
    for (const float sample : samples)
        peak = std::max(peak, std::fabs(sample));
    if (peak > 1.0f) {
        const float scale = 1.0f / peak;
        for (float& sample : samples)
            sample *= scale;
    }
}

std::vector<float> WhisperCppCompletedAudioTranscriber::decodeSamples(const QString& audioURL,
                                                                       const platform::AudioFileReading& reader)
{
    std::vector<float> samples = reader.summedMonoSamples(audioURL, 16000);
    normalisePeak(samples);
    return samples;
}

QCoro::Task<TranscriptionResult> WhisperCppCompletedAudioTranscriber::transcribe(QString audioURL, QString language,
                                                                                 double)
{
    m_partialTranscript.clear();
    auto flag = std::make_shared<WhisperCppAbortFlag>();
    m_activeCall = flag;
    const auto alive = m_alive;
    const auto finish = [this, alive, flag] {
        if (*alive && m_activeCall == flag)
            m_activeCall.reset();
    };
    try {
        auto decoding = m_loadSamples(audioURL);
        auto samples = std::make_shared<const std::vector<float>>(co_await std::move(decoding));
        if (flag->isSet())
            throw CancellationError();
        if (samples->empty())
            throw DictationError::noSpeechDetected();
        auto runtime = m_runtime;
        auto running = runtime->transcribe(samples, whisperLanguageCode(language), flag);
        const WhisperCppTranscript transcript = co_await std::move(running);
        const QString text = transcript.text.trimmed();
        if (text.isEmpty())
            throw DictationError::noSpeechDetected();
        if (!*alive)
            throw CancellationError();
        m_partialTranscript = text;
        QString resultLanguage = language;
        if (language == QLatin1String("auto") || language.isEmpty())
            resultLanguage = transcript.language.value_or(language);
        finish();
        co_return TranscriptionResult{text, resultLanguage};
    } catch (...) {
        if (*alive)
            finish();
        throw;
    }
}

void WhisperCppCompletedAudioTranscriber::cancel()
{
    if (m_activeCall)
        m_activeCall->set();
}

MainJob<void> WhisperCppCompletedAudioTranscriber::unload()
{
    if (m_activeCall)
        m_activeCall->set();
    auto runtime = m_runtime;
    return MainJob<void>::start([runtime](support::CancellationToken) -> QCoro::Task<void> {
        try {
            auto unloading = runtime->unloadOnQueue();
            co_await std::move(unloading);
        } catch (...) {
        }
    });
}

} // namespace vl::speech
