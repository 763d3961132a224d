#pragma once

// Every engine that turns a finished recording into text: the on-device recogniser, whisper.cpp,
// and the coordinator that chooses between them. A cancelled transcription ends with
// CancellationError, never with a dictation error. Main thread.
#include "speech/main_job.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vl::speech {

struct TranscriptionResult {
    QString text;
    QString language;
    friend bool operator==(const TranscriptionResult&, const TranscriptionResult&) = default;
};

class CompletedAudioTranscribing {
public:
    virtual ~CompletedAudioTranscribing() = default;
    // What was recognised so far; "" when nothing.
    virtual QString partialTranscript() const = 0;
    virtual QCoro::Task<TranscriptionResult> transcribe(QString audioURL, QString language, double recordedDuration) = 0;
    // A transcription of a recording now starting will follow.
    virtual void prepare(const QString& language) = 0;
    virtual void cancel() = 0;
};

class TranscriptionProviding : public virtual CompletedAudioTranscribing {};

// An engine with a model to release: unload() starts the release and returns its job at once;
// awaiting the job waits until the model is freed (it never fails).
class UnloadableCompletedAudioTranscribing : public virtual CompletedAudioTranscribing {
public:
    virtual MainJob<void> unload() = 0;
};

} // namespace vl::speech
