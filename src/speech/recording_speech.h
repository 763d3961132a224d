#pragma once

// The speech engine screen recordings transcribe their tracks with: a handle is opened once per
// recording, transcribes each track's 16 kHz mono samples into timed segments, and is closed once.
// InertRecordingSpeech stands in where no real engine is given: it never opens.
#include "foundation/platform_error.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::speech {

struct RecordingSpeechToken {
    QString text;
    double start = 0;
    double end = 0;
    float logProbability = 0;
    friend bool operator==(const RecordingSpeechToken&, const RecordingSpeechToken&) = default;
};

struct RecordingSpeechSegment {
    QString text;
    double start = 0; // seconds from the first sample of the track
    double end = 0;
    float noSpeechProbability = 0;
    QList<RecordingSpeechToken> tokens;
    friend bool operator==(const RecordingSpeechSegment&, const RecordingSpeechSegment&) = default;
};

struct RecordingSpeechTranscript {
    std::optional<QString> language;
    QList<RecordingSpeechSegment> segments;
    friend bool operator==(const RecordingSpeechTranscript&, const RecordingSpeechTranscript&) = default;
};

class RecordingTranscriptFailure final : public foundation::DomainError {
public:
    enum class Kind { speechModelMissing, audioUnreadable };
    explicit RecordingTranscriptFailure(Kind kind) : m_kind(kind) {}
    static RecordingTranscriptFailure speechModelMissing() { return RecordingTranscriptFailure(Kind::speechModelMissing); }
    static RecordingTranscriptFailure audioUnreadable() { return RecordingTranscriptFailure(Kind::audioUnreadable); }
    Kind kind() const { return m_kind; }
    foundation::PlatformError platformError() const override
    {
        return {QStringLiteral("Vellumet.RecordingTranscriptFailure"), qint64(m_kind), std::nullopt};
    }
    const char* what() const noexcept override
    {
        return m_kind == Kind::speechModelMissing ? "no speech model is installed" : "the audio cannot be read";
    }

private:
    Kind m_kind;
};

class RecordingSpeechSession {
public:
    virtual ~RecordingSpeechSession() = default;
    // Samples are 16 kHz mono; the language is detected on the 30 s from languageDetectionStart
    // (a sample index); progress gets fractions 0...1.
    virtual QCoro::Task<RecordingSpeechTranscript> transcribe(std::shared_ptr<const std::vector<float>> samples,
                                                              qint64 languageDetectionStart,
                                                              std::function<void(double)> progress) = 0;
    // Releases the engine; every later transcription ends with the cancellation error.
    virtual QCoro::Task<void> close() = 0;
};

class RecordingSpeechRecognizing {
public:
    virtual ~RecordingSpeechRecognizing() = default;
    virtual QCoro::Task<std::shared_ptr<RecordingSpeechSession>> openSession() = 0;
};

class InertRecordingSpeech final : public RecordingSpeechRecognizing {
public:
    QCoro::Task<std::shared_ptr<RecordingSpeechSession>> openSession() override;
};

} // namespace vl::speech
