#include "speech/dictation_stack.h"

#include "foundation/atomic_file.h"
#include "foundation/failure_log.h"
#include "foundation/file_manager.h"
#include "foundation/product_paths.h"
#include "platform/bundle_info.h"
#include "speech/dictation/retired_dictation_models.h"
#include "speech/whisper/whisper_cpp_library.h"
#include "speech/whisper/whisper_cpp_model.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>

namespace vl::speech {

DictationStack::~DictationStack()
{
    // The service stops its capture before the microphone goes.
    actions.reset();
    service.reset();
    coordinator.reset();
}

QString defaultRecoveryFile()
{
    return foundation::currentPath(foundation::VellumetFolderItem::lastDictation, foundation::ProductPaths::current());
}

std::unique_ptr<DictationStack> makeDictationStack(DictationStackInputs inputs)
{
    auto stack = std::make_unique<DictationStack>();
    stack->microphone = std::move(inputs.microphone);
    stack->recognizer = std::move(inputs.recognizer);
    auto& files = foundation::FileManager::standard();
    stack->history = std::make_unique<DictationHistoryService>(files, inputs.recordingsFolder, inputs.appVersion);

    // Without whisper.cpp in this build the engine shows as not installed and nothing downloads.
    WhisperCppLibrary* whisper = whisperCppLibrary();
    std::shared_ptr<DictationModelDownloading> downloader;
    if (whisper)
        downloader = std::make_shared<WhisperCppModelDownloader>(WhisperCppModel::catalogue(platform::BundleInfo::main()));
    stack->models = std::make_unique<DictationModelManager>(inputs.modelsRoot.value_or(DictationModelManager::defaultModelsRoot()),
                                                            files, downloader);
    if (whisper)
        stack->models->refreshInstallationStates();
    else
        stack->models->markUnavailable();
    reconcileWithInstalledModels(inputs.settings, *stack->models);

    stack->appleTranscriber = std::make_shared<AppleSpeechCompletedAudioTranscriber>(*stack->recognizer, inputs.scheduler);
    DictationSettings* settings = &inputs.settings;
    const auto apple = stack->appleTranscriber;
    stack->coordinator = std::make_unique<DictationTranscriptionCoordinator>(
        [settings] { return settings->transcriptionEngine(); }, *stack->models, apple, inputs.speechRecognitionAuthorized,
        DictationTranscriptionCoordinator::defaultWhisperFactory(whisper),
        std::make_shared<SchedulerDictationRuntimeIdleScheduler>(inputs.scheduler), 300,
        [apple] { return apple->automaticLocale(); });

    const QString recovery = inputs.recoveryFile.value_or(defaultRecoveryFile());
    try {
        foundation::createPrivateFolder(QFileInfo(recovery).path(), files);
    } catch (const std::exception& error) {
        foundation::FailureLog(QStringLiteral("dictation")).record(QStringLiteral("dictation-folder"), error);
    }
    platform::SpeechRecognizer* recognizer = stack->recognizer.get();
    DictationTranscriptionCoordinator* coordinator = stack->coordinator.get();
    stack->service = std::make_unique<DictationService>(DictationService::Dependencies{
        *stack->history, *stack->coordinator, inputs.paster, *stack->microphone, inputs.workspace, inputs.scheduler,
        inputs.allowsSystemAccess, inputs.accessibilityTrusted,
        [coordinator] { return coordinator->transcribesWithAppleSpeech(); }, inputs.microphoneAuthorized,
        inputs.speechRecognitionAuthorized,
        [recognizer](const QString& locale) {
            return recognizer->supportedLocales().contains(locale) && recognizer->supportsOnDeviceRecognition(locale);
        },
        [coordinator] { return coordinator->automaticSpeechLocaleIdentifier(); }, settings->language(),
        settings->durationLimit(), recovery});
    QByteArray bytes;
    if (foundation::readRegularFile(recovery, foundation::FileManager::maximumDataFileSize, &bytes) == 0) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(bytes);
        if (!utf8.hasError())
            stack->service->setRecoveredTranscript(text);
    }
    stack->service->setClipboardRestorer(inputs.clipboardRestorer);
    if (inputs.restoresClipboard)
        stack->service->setRestoresClipboard(inputs.restoresClipboard);
    // The service follows the settings (also after a sync wrote them).
    QPointer<DictationService> service(stack->service.get());
    QObject::connect(settings, &DictationSettings::languageChanged, stack->service.get(), [service, settings] {
        if (service)
            service->setSelectedLanguage(settings->language());
    });
    QObject::connect(settings, &DictationSettings::durationLimitChanged, stack->service.get(), [service, settings] {
        if (service)
            service->setDurationLimit(settings->durationLimit());
    });
    stack->actions = std::make_unique<DictationSettingsActions>(inputs.settings, stack->service.get(), *stack->models,
                                                                *stack->coordinator);
    stack->recordingSpeech = std::make_unique<DictationRecordingSpeech>(*stack->models, DictationRecordingSpeech::whisperLoader(whisper));
    stack->agentSpeechModel = std::make_unique<DictationAgentSpeechModel>(*stack->models);
    return stack;
}

} // namespace vl::speech
