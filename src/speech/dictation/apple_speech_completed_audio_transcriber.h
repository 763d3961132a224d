#pragma once

// The on-device recogniser's engine for finished dictations (the raw name stays "appleSpeech";
// here it is PocketSphinx): recognises the file in the chosen locale, assembles the partial and
// final results into one transcript, and gives up after twice the recording's length (at least
// two minutes). Callbacks are moved to the main thread and handled in arrival order; whichever of
// the final result, an error, the time-out or a cancel comes first decides. Main thread.
#include "foundation/platform_error.h"
#include "platform/speech/speech_recognizer.h"
#include "speech/completed_audio_transcribing.h"
#include "speech/dictation/dictation_transcript_assembler.h"
#include "speech/parked.h"
#include "support/scheduler.h"

#include <QObject>

#include <memory>
#include <optional>

namespace vl::speech {

class RecognizerError final : public foundation::DomainError {
public:
    explicit RecognizerError(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
    foundation::PlatformError platformError() const override { return {QStringLiteral("Vellumet.SpeechRecognizer"), 1, std::nullopt}; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

class AppleSpeechCompletedAudioTranscriber final : public QObject, public virtual CompletedAudioTranscribing {
public:
    AppleSpeechCompletedAudioTranscriber(platform::SpeechRecognizer& recognizer, support::Scheduler& scheduler,
                                         QObject* parent = nullptr);

    QString partialTranscript() const override { return m_assembler.transcript(); }
    QCoro::Task<TranscriptionResult> transcribe(QString audioURL, QString language, double recordedDuration) override;
    void prepare(const QString&) override {}
    void cancel() override;

    QStringList localeIdentifiers() const { return m_recognizer.supportedLocales(); }
    // The locale "auto" means: the best installed locale for the user's first language.
    QString automaticLocale() const;
    static std::chrono::milliseconds timeout(double recordedDuration);
    // Where the timed-out or finished transcriptions stand; for tests.
    bool isRecognising() const { return m_completion.has_value(); }

private:
    void handle(std::optional<platform::RecognitionResult> result, std::optional<QString> error);
    void finish(std::exception_ptr error);

    platform::SpeechRecognizer& m_recognizer;
    support::Scheduler& m_scheduler;
    std::unique_ptr<platform::RecognitionTask> m_task;
    std::optional<Parked<QString>> m_completion;
    DictationTranscriptAssembler m_assembler;
    support::ScheduledCall m_timeout;
    // Callbacks of an abandoned recognition find a different generation and do nothing.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};

// The user's first preferred language and the current region, as the language rules read them.
std::optional<QString> firstPreferredLanguage();
std::optional<QString> currentRegion();

} // namespace vl::speech
