#pragma once

// The dictation engine as the program builds it, in its order: the history, the model manager
// (which reads its state from the disk at once), the reconciliation of retired models, the
// transcription coordinator (idle release after 300 s), the dictation service with the recovered
// transcript, and the settings actions. The composition root hands in the platform's backends and
// the shell's services; the Dictation interface drives `service` and shows `history` and `models`.
#include "platform/audio/audio_capture.h"
#include "platform/speech/speech_recognizer.h"
#include "speech/dictation/apple_speech_completed_audio_transcriber.h"
#include "speech/dictation/dictation_history_service.h"
#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation/dictation_recording_speech.h"
#include "speech/dictation/dictation_service.h"
#include "speech/dictation/dictation_settings.h"
#include "speech/dictation/dictation_settings_actions.h"
#include "speech/dictation/dictation_transcription_coordinator.h"

#include <functional>
#include <memory>

namespace vl::speech {

struct DictationStackInputs {
    DictationSettings& settings;
    shortcuts::TextPasting& paster;
    shortcuts::ClipboardRestorer* clipboardRestorer = nullptr;
    platform::Workspace& workspace;
    support::Scheduler& scheduler;
    std::unique_ptr<platform::AudioCapture> microphone;
    std::unique_ptr<platform::SpeechRecognizer> recognizer;
    bool allowsSystemAccess = true;
    std::function<bool()> accessibilityTrusted;
    std::function<bool()> microphoneAuthorized;
    std::function<bool()> speechRecognitionAuthorized;
    std::function<bool()> restoresClipboard;
    QString appVersion;
    // Override for tests: the folders are the product folder's otherwise.
    std::optional<QString> recordingsFolder;
    std::optional<QString> modelsRoot;
    std::optional<QString> recoveryFile;
};

struct DictationStack {
    std::unique_ptr<platform::AudioCapture> microphone;
    std::unique_ptr<platform::SpeechRecognizer> recognizer;
    std::unique_ptr<DictationHistoryService> history;
    std::unique_ptr<DictationModelManager> models;
    std::shared_ptr<AppleSpeechCompletedAudioTranscriber> appleTranscriber;
    std::unique_ptr<DictationTranscriptionCoordinator> coordinator;
    std::unique_ptr<DictationService> service;
    std::unique_ptr<DictationSettingsActions> actions;
    // The model lent to screen recordings and agent documents, for when those are built.
    std::unique_ptr<DictationRecordingSpeech> recordingSpeech;
    std::unique_ptr<DictationAgentSpeechModel> agentSpeechModel;

    ~DictationStack();
};

std::unique_ptr<DictationStack> makeDictationStack(DictationStackInputs inputs);

// The recovery file "last-dictation.txt" of the product folder.
QString defaultRecoveryFile();

} // namespace vl::speech
