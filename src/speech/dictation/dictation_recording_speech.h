#pragma once

// The whisper.cpp model dictation downloads, lent to screen recordings (timed transcripts) and to
// agent documents (whether the model is there, and its download). Recordings always use the
// whisper.cpp model, whatever engine dictation is set to, and open a runtime of their own.
#include "speech/agent_speech_model.h"
#include "speech/recording_speech.h"
#include "speech/whisper/whisper_cpp_runtime.h"

#include <functional>
#include <memory>

namespace vl::speech {

class DictationModelManager;

class DictationRecordingSpeechSession final : public RecordingSpeechSession {
public:
    explicit DictationRecordingSpeechSession(std::shared_ptr<WhisperCppTimedTranscribing> transcriber)
        : transcriber(std::move(transcriber))
    {
    }

    QCoro::Task<RecordingSpeechTranscript> transcribe(std::shared_ptr<const std::vector<float>> samples,
                                                      qint64 languageDetectionStart,
                                                      std::function<void(double)> progress) override;
    // Unloads on the runtime's queue, behind a transcription still running there.
    QCoro::Task<void> close() override;

    const std::shared_ptr<WhisperCppTimedTranscribing> transcriber;
};

class DictationRecordingSpeech final : public RecordingSpeechRecognizing {
public:
    // Opens a timed transcriber over an installed model folder.
    using Loader = std::function<QCoro::Task<std::shared_ptr<WhisperCppTimedTranscribing>>(QString folder)>;

    DictationRecordingSpeech(DictationModelManager& models, Loader load) : models(models), m_load(std::move(load)) {}

    // Throws speechModelMissing without an installed model; the loader's errors pass unchanged.
    QCoro::Task<std::shared_ptr<RecordingSpeechSession>> openSession() override;

    // Copies everything as it stands: nothing filtered, merged, trimmed or rescaled.
    static RecordingSpeechTranscript recordingSegments(const WhisperCppTimedTranscript& timed);

    // A whisper.cpp runtime of utility priority over the model file in the folder: no model file
    // gives the file framework's no-such-file error, no library error 7.
    static Loader whisperLoader(WhisperCppLibrary* library, WhisperCppLiveRuntimes& live = WhisperCppLiveRuntimes::shared());

    DictationModelManager& models;

private:
    Loader m_load;
};

class DictationAgentSpeechModel final : public AgentSpeechModel {
    Q_OBJECT
public:
    explicit DictationAgentSpeechModel(DictationModelManager& models, QObject* parent = nullptr);

    AgentSpeechModelState state() const override;
    // Looks at the model location, not at the states.
    bool isInstalled() const override;
    QCoro::Task<void> download(support::CancellationToken cancellation = {}) override;

    DictationModelManager& models;
};

} // namespace vl::speech
