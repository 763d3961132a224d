#pragma once

// Timed transcripts from an on-device recogniser of samples (pocketsphinx on Linux): each opened
// session makes a recogniser of its own; each utterance becomes a segment whose words are its
// tokens; the language is "en". FallbackRecordingSpeech uses it whenever the preferred engine
// (whisper.cpp) or its model is missing.
#include "platform/speech/sample_speech_recognizing.h"
#include "speech/recording_speech.h"

#include <functional>
#include <memory>

namespace vl::recording {

class SampleRecordingSpeech final : public speech::RecordingSpeechRecognizing {
public:
    using Factory = std::function<std::unique_ptr<platform::SampleSpeechRecognizing>()>;

    // `available`: whether the recogniser's model is installed; none: it always is.
    explicit SampleRecordingSpeech(Factory make, std::function<bool()> available = {}, QString locale = QStringLiteral("en-US"));

    // Throws speechModelMissing when the model is not installed.
    QCoro::Task<std::shared_ptr<speech::RecordingSpeechSession>> openSession() override;

    // The segments of the recogniser's timed results (results without words are left out).
    static QList<speech::RecordingSpeechSegment> segments(const QList<platform::RecognitionResult>& results);

private:
    Factory m_make;
    std::function<bool()> m_available;
    QString m_locale;
};

// The preferred engine, or the fallback when the preferred one cannot open (no library, no model).
class FallbackRecordingSpeech final : public speech::RecordingSpeechRecognizing {
public:
    FallbackRecordingSpeech(std::shared_ptr<speech::RecordingSpeechRecognizing> preferred,
                            std::shared_ptr<speech::RecordingSpeechRecognizing> fallback);
    QCoro::Task<std::shared_ptr<speech::RecordingSpeechSession>> openSession() override;

private:
    std::shared_ptr<speech::RecordingSpeechRecognizing> m_preferred;
    std::shared_ptr<speech::RecordingSpeechRecognizing> m_fallback;
};

} // namespace vl::recording
