#include "app/capabilities/dictation_module_factory.h"

#include "app/composition/app_composition.h"
#include "app/composition/app_preferences.h"
#include "app/quicksearch/quick_search_wiring.h"
#include "app/updates/update_snapshot.h"
#include "capabilities/dictation/dictation_composition.h"
#include "capabilities/dictation/settings/dictation_settings_page.h"
#include "framework/notices/notch_notices.h"
#include "platform/audio/linux/media_audio_player.h"
#include "platform/audio/simulated_audio_player.h"
#include "platform/opening/file_opening.h"
#include "platform/opening/linux/gio_file_opener.h"
#include "platform/overlay/linux/x11_overlay_window_system.h"
#include "platform/ui/accessibility_announcer.h"
#include "quicksearch/items/quick_search_filter.h"
#include "quicksearch/items/quick_search_text.h"

#include <QLocale>

namespace vl::app {

namespace {

std::optional<dictation::DictationTabFilter> dictationFilter(quicksearch::QuickSearchFilter filter)
{
    switch (filter) {
    case quicksearch::QuickSearchFilter::today: return dictation::DictationTabFilter::today;
    case quicksearch::QuickSearchFilter::thisWeek: return dictation::DictationTabFilter::thisWeek;
    case quicksearch::QuickSearchFilter::unfinished: return dictation::DictationTabFilter::unfinished;
    default: return dictation::DictationTabFilter::other;
    }
}

} // namespace

std::shared_ptr<CapabilityModule> makeDictationModule(const AppComposition& record, AppPreferences& preferences,
                                                      speech::DictationStack* stack, core::PermissionSetupHosting* setup)
{
    (void)preferences;
    dictation::DictationSetup made;
    made.stack = stack;
    made.scheduler = record.scheduler.get();
    made.notch = &NotchNotices::shared();
    if (record.reachesDesktop)
        made.windows = platform::X11OverlayWindowSystem::connect();
    made.announce = [](const QString& text) { platform::announceForAccessibility(text); };
    made.updateSafety.activeCriticalOperations = &UpdateInstallationSafetyPolicy::shared().activeCriticalOperations;
    made.updateSafety.criticalOperationsChanged = [updater = std::weak_ptr<UpdateControlling>(record.updater)] {
        if (const auto held = updater.lock())
            held->criticalOperationsChanged();
    };
    made.setup = setup;

    std::weak_ptr<QuickSearchWiring> weakWiring = record.quickSearch;
    made.filter = [weakWiring]() -> std::optional<dictation::DictationTabFilter> {
        const auto held = weakWiring.lock();
        if (!held)
            return std::nullopt;
        const auto filter = held->controller().state().filter();
        return filter ? dictationFilter(*filter) : std::nullopt;
    };
    made.sendText = [](const QString& text, bool pastes, const QuickSearchContentActions& actions) {
        quicksearch::QuickSearchText sent{text, false, false, std::nullopt, [] {}};
        if (pastes) {
            sent.plugin = core::Capability::dictation;
            if (actions.pasteText)
                actions.pasteText(sent);
        } else if (actions.copyText) {
            actions.copyText(sent);
        }
    };
    std::shared_ptr<platform::FileOpening> opener;
    if (record.reachesDesktop)
        opener = std::make_shared<platform::GioFileOpener>();
    else
        opener = std::make_shared<platform::RecordingFileOpener>();
    made.reveal = [opener](const QString& folder) { opener->reveal(folder); };
    const bool desktop = record.reachesDesktop;
    made.makePlayer = [desktop]() -> std::unique_ptr<platform::AudioFilePlayer> {
        if (desktop)
            return std::make_unique<platform::MediaAudioPlayer>();
        return std::make_unique<platform::SimulatedAudioPlayer>();
    };
    if (stack && stack->actions) {
        speech::DictationStack* held = stack;
        made.settingsPage = [held]() -> QWidget* {
            dictation::DictationSettingsPage::Environment page;
            platform::SpeechRecognizer* recognizer = held->recognizer.get();
            page.onDeviceLanguages = [recognizer] {
                QStringList locales;
                if (recognizer)
                    for (const QString& locale : recognizer->supportedLocales())
                        if (recognizer->supportsOnDeviceRecognition(locale))
                            locales << locale;
                return locales;
            };
            page.firstPreferredLanguage = [] {
                const QStringList languages = QLocale().uiLanguages();
                return languages.isEmpty() ? std::nullopt : std::optional<QString>(languages.first());
            };
            speech::DictationTranscriptionCoordinator* coordinator = held->coordinator.get();
            page.automaticLocale = [coordinator] {
                return coordinator ? coordinator->automaticSpeechLocaleIdentifier() : QStringLiteral("en-US");
            };
            return new dictation::DictationSettingsPage(*held->actions, std::move(page));
        };
    }
    return dictation::makeDictationModule(std::move(made));
}

} // namespace vl::app
