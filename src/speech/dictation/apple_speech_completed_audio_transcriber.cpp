#include "speech/dictation/apple_speech_completed_audio_transcriber.h"

#include "speech/dictation/dictation_language.h"
#include "speech/dictation_error.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace vl::speech {

std::optional<QString> firstPreferredLanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty() || languages.first() == QLatin1String("C"))
        return std::nullopt;
    return languages.first();
}

std::optional<QString> currentRegion()
{
    const QLocale locale = QLocale::system();
    if (locale.territory() == QLocale::AnyTerritory)
        return std::nullopt;
    const QString name = locale.name();
    const qsizetype underscore = name.lastIndexOf(QLatin1Char('_'));
    if (underscore < 0)
        return std::nullopt;
    return name.mid(underscore + 1);
}

AppleSpeechCompletedAudioTranscriber::AppleSpeechCompletedAudioTranscriber(platform::SpeechRecognizer& recognizer,
                                                                           support::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_recognizer(recognizer), m_scheduler(scheduler)
{
}

QString AppleSpeechCompletedAudioTranscriber::automaticLocale() const
{
    return bestSupportedSpeechLocale(firstPreferredLanguage(), currentRegion(), m_recognizer.supportedLocales(),
                                     [this](const QString& locale) { return m_recognizer.supportsOnDeviceRecognition(locale); });
}

std::chrono::milliseconds AppleSpeechCompletedAudioTranscriber::timeout(double recordedDuration)
{
    return std::chrono::milliseconds(qint64(std::max(2.0 * recordedDuration, 120.0) * 1000.0));
}

QCoro::Task<TranscriptionResult> AppleSpeechCompletedAudioTranscriber::transcribe(QString audioURL, QString language,
                                                                                  double recordedDuration)
{
    const QString locale = (language.normalized(QString::NormalizationForm_C) == QLatin1String("auto") || language.isEmpty())
        ? automaticLocale()
        : language;
    if (!m_recognizer.supportedLocales().contains(locale) || !m_recognizer.supportsOnDeviceRecognition(locale))
        throw DictationError::onDeviceSpeechUnavailable(locale);
    // A second transcription while one waits: the first ends as cancelled.
    if (m_completion) {
        auto earlier = std::move(*m_completion);
        m_completion.reset();
        earlier.fail(std::make_exception_ptr(CancellationError()));
    }
    m_assembler = {};
    const int generation = ++*m_generation;
    Parked<QString> completion;
    m_completion = completion;
    QPointer<AppleSpeechCompletedAudioTranscriber> self(this);
    const std::weak_ptr<int> generations = m_generation;
    m_task = m_recognizer.recognize(locale, audioURL,
                                    [self, generations, generation](std::optional<platform::RecognitionResult> result,
                                                                    std::optional<QString> error) {
                                        QMetaObject::invokeMethod(
                                            self.data(),
                                            [self, generations, generation, result, error] {
                                                const auto current = generations.lock();
                                                if (!self || !current || *current != generation)
                                                    return;
                                                self->handle(result, error);
                                            },
                                            Qt::QueuedConnection);
                                    });
    m_timeout = m_scheduler.schedule(timeout(recordedDuration), [self, generations, generation] {
        const auto current = generations.lock();
        if (self && current && *current == generation)
            self->finish(std::make_exception_ptr(DictationError::tookTooLong()));
    });
    const QString text = co_await completion;
    co_return TranscriptionResult{text, locale};
}

void AppleSpeechCompletedAudioTranscriber::handle(std::optional<platform::RecognitionResult> result,
                                                  std::optional<QString> error)
{
    if (!m_completion)
        return; // a transcription finishes once
    if (result) {
        DictationTranscriptUpdate update;
        update.text = result->text;
        if (!result->segments.isEmpty()) {
            update.segmentStart = result->segments.first().timestamp;
            update.segmentEnd = result->segments.last().timestamp + result->segments.last().duration;
        }
        update.isFinal = result->isFinal;
        m_assembler.apply(update);
        if (result->isFinal)
            finish(nullptr);
        return;
    }
    if (error && m_completion)
        finish(std::make_exception_ptr(RecognizerError(*error)));
}

void AppleSpeechCompletedAudioTranscriber::finish(std::exception_ptr error)
{
    if (!m_completion)
        return;
    auto completion = std::move(*m_completion);
    m_completion.reset();
    m_timeout.cancel();
    m_timeout = {};
    // Released, not cancelled: a late callback finds no waiting caller.
    m_task.reset();
    if (error) {
        completion.fail(error);
        return;
    }
    const QString text = m_assembler.transcript();
    if (text.isEmpty())
        completion.fail(std::make_exception_ptr(DictationError::noSpeechDetected()));
    else
        completion.resume(text);
}

void AppleSpeechCompletedAudioTranscriber::cancel()
{
    ++*m_generation;
    if (m_completion) {
        auto completion = std::move(*m_completion);
        m_completion.reset();
        completion.fail(std::make_exception_ptr(CancellationError()));
    }
    m_timeout.cancel();
    m_timeout = {};
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
}

} // namespace vl::speech
