#include "speech/dictation/dictation_settings_actions.h"

#include "foundation/failure_log.h"
#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation/dictation_transcription_coordinator.h"

namespace vl::speech {

DictationSettingsActions::DictationSettingsActions(DictationSettings& settings, DictationService* dictation,
                                                   DictationModelManager& models,
                                                   DictationTranscriptionCoordinator& transcription, QObject* parent)
    : QObject(parent), m_settings(settings), m_dictation(dictation), m_models(models), m_transcription(transcription)
{
    connect(&settings, &DictationSettings::transcriptionEngineChanged, this, &DictationSettingsActions::effectiveEngineChanged);
    connect(&models, &DictationModelManager::statesChanged, this, &DictationSettingsActions::effectiveEngineChanged);
}

DictationTranscriptionEngine DictationSettingsActions::effectiveEngine() const
{
    const auto selected = m_settings.transcriptionEngine();
    return m_models.installationState(selected).kind == DictationModelInstallationState::Kind::installed
        ? selected
        : DictationTranscriptionEngine::appleSpeech;
}

void DictationSettingsActions::selectEngine(DictationTranscriptionEngine engine)
{
    if (m_models.installationState(engine).kind != DictationModelInstallationState::Kind::installed)
        return;
    if (engine == m_settings.transcriptionEngine())
        return;
    m_settings.setTranscriptionEngine(engine);
    m_transcription.releaseWhisperRuntime();
}

void DictationSettingsActions::deleteModel(DictationTranscriptionEngine engine)
{
    if (engine == m_settings.transcriptionEngine()) {
        m_transcription.releaseWhisperRuntime();
        m_settings.setTranscriptionEngine(DictationTranscriptionEngine::appleSpeech);
    }
    try {
        m_models.deleteModel(engine);
    } catch (const std::exception& error) {
        foundation::FailureLog(QStringLiteral("dictation")).record(QStringLiteral("dictation-model-delete"), error);
    }
}

} // namespace vl::speech
