#include "speech/dictation/dictation_recording_speech.h"

#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation_error.h"
#include "speech/whisper/whisper_cpp_model.h"

namespace vl::speech {

QCoro::Task<RecordingSpeechTranscript>
DictationRecordingSpeechSession::transcribe(std::shared_ptr<const std::vector<float>> samples, qint64 languageDetectionStart,
                                            std::function<void(double)> progress)
{
    auto transcriber = this->transcriber; // the frame keeps it alive
    auto running = transcriber->transcribeTimed(std::move(samples), languageDetectionStart, std::move(progress),
                                                std::make_shared<WhisperCppAbortFlag>());
    const WhisperCppTimedTranscript timed = co_await std::move(running);
    co_return DictationRecordingSpeech::recordingSegments(timed);
}

QCoro::Task<void> DictationRecordingSpeechSession::close()
{
    auto transcriber = this->transcriber;
    co_await transcriber->unloadOnQueue();
}

QCoro::Task<std::shared_ptr<RecordingSpeechSession>> DictationRecordingSpeech::openSession()
{
    const auto folder = models.installedModelURL(DictationTranscriptionEngine::whisperCppTurbo);
    if (!folder)
        throw RecordingTranscriptFailure::speechModelMissing();
    auto load = m_load;
    auto loading = load(*folder);
    std::shared_ptr<WhisperCppTimedTranscribing> transcriber = co_await std::move(loading);
    co_return std::make_shared<DictationRecordingSpeechSession>(std::move(transcriber));
}

RecordingSpeechTranscript DictationRecordingSpeech::recordingSegments(const WhisperCppTimedTranscript& timed)
{
    RecordingSpeechTranscript result;
    result.language = timed.language;
    result.segments.reserve(timed.segments.size());
    for (const auto& segment : timed.segments) {
        RecordingSpeechSegment copy{segment.text, segment.start, segment.end, segment.noSpeechProbability, {}};
        copy.tokens.reserve(segment.tokens.size());
        for (const auto& token : segment.tokens)
            copy.tokens.append(RecordingSpeechToken{token.text, token.start, token.end, token.logProbability});
        result.segments.append(std::move(copy));
    }
    return result;
}

DictationRecordingSpeech::Loader DictationRecordingSpeech::whisperLoader(WhisperCppLibrary* library, WhisperCppLiveRuntimes& live)
{
    WhisperCppLiveRuntimes* registry = &live;
    return [library, registry](QString folder) -> QCoro::Task<std::shared_ptr<WhisperCppTimedTranscribing>> {
        const auto file = WhisperCppModel::modelFile(
            folder, {WhisperCppModel{largeV3TurboIdentifier, largeV3TurboFileName, {}, largeV3TurboByteCount, {}}});
        if (!file)
            throw FileFrameworkError(FileFrameworkError::noSuchFile);
        if (!library)
            throw DictationError::modelNotLoaded();
        auto loading = WhisperCppRuntime::load(*file, WhisperCppRuntime::QualityOfService::utility, *library, *registry);
        std::shared_ptr<WhisperCppTimedTranscribing> runtime = co_await std::move(loading);
        co_return runtime;
    };
}

DictationAgentSpeechModel::DictationAgentSpeechModel(DictationModelManager& models, QObject* parent)
    : AgentSpeechModel(parent), models(models)
{
    connect(&models, &DictationModelManager::statesChanged, this, &AgentSpeechModel::stateChanged);
}

AgentSpeechModelState DictationAgentSpeechModel::state() const
{
    const auto& states = models.states();
    const auto entry = states.constFind(DictationTranscriptionEngine::whisperCppTurbo);
    if (entry == states.cend())
        return AgentSpeechModelState::notInstalled();
    using K = DictationModelInstallationState::Kind;
    switch (entry->kind) {
    case K::downloading:
        return AgentSpeechModelState::downloading(entry->progress);
    case K::failed:
        return AgentSpeechModelState::failed();
    case K::installed:
        return AgentSpeechModelState::installed();
    case K::notInstalled:
        break;
    }
    return AgentSpeechModelState::notInstalled();
}

bool DictationAgentSpeechModel::isInstalled() const
{
    return models.installedModelURL(DictationTranscriptionEngine::whisperCppTurbo).has_value();
}

QCoro::Task<void> DictationAgentSpeechModel::download(support::CancellationToken cancellation)
{
    co_await models.download(DictationTranscriptionEngine::whisperCppTurbo, std::move(cancellation));
}

} // namespace vl::speech
