#pragma once

// The controller behind the engine rows of the Dictation settings page: which engine is really in
// use, switching to an installed engine, and deleting a downloaded model, so that the coordinator
// never keeps a whisper.cpp model loaded for an engine no longer selected or gone. Main thread.
#include "speech/dictation/dictation_settings.h"

#include <QObject>

namespace vl::speech {

class DictationModelManager;
class DictationService;
class DictationTranscriptionCoordinator;

class DictationSettingsActions : public QObject {
    Q_OBJECT
public:
    DictationSettingsActions(DictationSettings& settings, DictationService* dictation, DictationModelManager& models,
                             DictationTranscriptionCoordinator& transcription, QObject* parent = nullptr);

    DictationSettings& settings() const { return m_settings; }
    DictationService* dictation() const { return m_dictation; }
    DictationModelManager& models() const { return m_models; }

    // The selected engine when installed, else the on-device recogniser. Changes with the selected
    // engine and the model states (effectiveEngineChanged).
    DictationTranscriptionEngine effectiveEngine() const;
    void selectEngine(DictationTranscriptionEngine engine);
    void deleteModel(DictationTranscriptionEngine engine);

Q_SIGNALS:
    void effectiveEngineChanged();

private:
    DictationSettings& m_settings;
    DictationService* m_dictation;
    DictationModelManager& m_models;
    DictationTranscriptionCoordinator& m_transcription;
};

} // namespace vl::speech
