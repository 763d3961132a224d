#include "capabilities/dictation/dictation_composition.h"

#include "platform/overlay/overlay_window_system.h"

namespace vl::dictation {

namespace {

// Keeps the overlay window system alive as long as the module that draws through it.
struct DictationParts {
    std::unique_ptr<platform::OverlayWindowSystem> windows;
    std::shared_ptr<void> translationServices;
};

} // namespace

std::shared_ptr<DictationModule> makeDictationModule(DictationSetup setup)
{
    auto parts = std::make_shared<DictationParts>();
    parts->windows = std::move(setup.windows);
    parts->translationServices = std::move(setup.translationServices);
    speech::DictationStack* stack = setup.stack;

    DictationIndicatorController::Environment indicator;
    indicator.scheduler = setup.scheduler;
    indicator.notch = setup.notch;
    indicator.windows = parts->windows.get();
    indicator.announce = setup.announce;

    DictationTabContent::Environment tab;
    tab.history = stack ? stack->history.get() : nullptr;
    tab.dictation = stack ? stack->service.get() : nullptr;
    tab.player = std::make_unique<speech::DictationAudioPlayer>(setup.makePlayer);
    tab.filter = setup.filter;
    tab.sendText = setup.sendText;
    tab.reveal = setup.reveal;
    tab.scheduler = setup.scheduler;
    tab.translation = setup.translation;
    if (stack && stack->coordinator) {
        speech::DictationTranscriptionCoordinator* coordinator = stack->coordinator.get();
        tab.automaticLanguage = [coordinator] { return coordinator->automaticSpeechLocaleIdentifier(); };
    }

    DictationModule::Environment environment;
    environment.dictation = tab.dictation;
    environment.indicator = std::make_unique<DictationIndicatorController>(std::move(indicator));
    environment.tab = std::make_unique<DictationTabContent>(std::move(tab));
    environment.updateSafety = std::move(setup.updateSafety);
    environment.setup = setup.setup;
    environment.presentation.settingsPage = setup.settingsPage;
    if (stack && stack->coordinator) {
        speech::DictationTranscriptionCoordinator* coordinator = stack->coordinator.get();
        environment.transcribesWithOnDeviceSpeech = [coordinator] { return coordinator->transcribesWithAppleSpeech(); };
    }
    auto* module = new DictationModule(std::move(environment));
    std::shared_ptr<DictationModule> held(module, [parts](DictationModule* made) { delete made; });

    if (stack && stack->service) {
        QPointer<DictationModule> weak(module);
        stack->service->onPhaseChange = [weak](const speech::DictationPhase& phase) {
            if (weak)
                weak->handlePhaseChange(phase);
        };
        stack->service->onInputLevel = [weak](float level) {
            if (weak)
                weak->forwardInputLevel(level);
        };
    }
    return held;
}

} // namespace vl::dictation
