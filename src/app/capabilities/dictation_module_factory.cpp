#include "app/capabilities/dictation_module_factory.h"

#include "app/capabilities/capability_shortcut_editor.h"
#include "app/composition/app_model.h"
#include "app/windows/main_window_settings_model.h"
#include "core/plugin_vocabulary.h"
#include "permissions/permission_coordinator.h"
#include "shortcuts/qt_local_key_event_monitor.h"

#include "app/composition/app_composition.h"
#include "app/composition/app_preferences.h"
#include "app/quicksearch/quick_search_wiring.h"
#include "app/updates/update_snapshot.h"
#include "capabilities/dictation/dictation_composition.h"
#include "capabilities/dictation/settings/dictation_settings_page.h"
#include "capabilities/translation/translation_composition.h"
#include "foundation/shell_preferences.h"
#include "language/apertium_translator.h"
#include "language/espeak_speech_renderer.h"
#include "language/translated_speech_player.h"
#include "platform/bundle_info.h"
#include "platform/pasteboard/pasteboard.h"
#include "settings/plugins/plugin_preference_store.h"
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
                                                      speech::DictationStack* stack, core::PermissionSetupHosting* setup,
                                                      std::shared_ptr<QPointer<AppModel>> cell)
{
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
    {
        // The Translate panel of a result: an Apertium translator and an eSpeak NG speaker of its
        // own, the user's pair while Translation is on, and the clipboard of the panel.
        struct TranslationServices {
            std::unique_ptr<language::ApertiumTranslator> translator;
            std::unique_ptr<language::EspeakSpeechRenderer> renderer;
        };
        auto services = std::make_shared<TranslationServices>();
        auto translator = std::make_unique<language::ApertiumTranslator>();
        if (translator->isInstalled())
            services->translator = std::move(translator);
        language::ApertiumTranslator* apertium = services->translator.get();
        made.translation.translator = apertium;
        made.translation.installedPairs = [apertium] {
            if (!apertium)
                return std::vector<std::pair<QString, QString>>{};
            // A pair installed since the last look counts.
            apertium->refresh();
            return apertium->installedPairs();
        };
        made.translation.pair = [shell = &preferences.shell(), plugins = &preferences.plugins()] {
            if (!shell->storedEnabledCapabilities().contains(core::Capability::translation))
                return language::TranslationLanguagePair::fallback();
            return translation::languagePairOf([plugins](const core::PluginPreference& preference) {
                return plugins->value(preference, core::Capability::translation);
            });
        };
        if (desktop) {
            services->renderer = std::make_unique<language::EspeakSpeechRenderer>();
            language::EspeakSpeechRenderer* renderer = services->renderer.get();
            made.translation.makeSpeaker = [renderer, makePlayer = made.makePlayer] {
                language::TranslatedSpeechPlayer::Environment speech;
                speech.renderer = renderer;
                speech.makePlayer = makePlayer;
                return std::make_unique<language::TranslatedSpeechPlayer>(std::move(speech));
            };
        }
        made.translation.copy = [weakWiring](const QString& text) {
            const auto held = weakWiring.lock();
            if (!held)
                return;
            // The program marks itself as the copy's source.
            platform::PasteboardItem item = platform::PasteboardItem::text(text);
            item.setData(QStringLiteral("org.nspasteboard.source"),
                         platform::BundleInfo::main().bundleIdentifier().value_or(QString()).toUtf8());
            held->pasteboard().write(item);
        };
        made.translationServices = services;
    }
    if (stack && stack->actions) {
        // The page: the capability's control with the shell's shortcut editors (which show a
        // refused grab), "Setup required" over the model's readiness, and the engine's groups.
        speech::DictationStack* held = stack;
        made.settingsPage = [held, cell, openSection = record.openSettings]() -> QWidget* {
            AppModel* model = cell ? cell->data() : nullptr;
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
            page.firstPreferredLanguage = []() -> std::optional<QString> {
                // The C locale of a bare session names no language.
                for (const QString& language : QLocale().uiLanguages())
                    if (language != QLatin1String("C") && language != QLatin1String("POSIX"))
                        return language;
                return std::nullopt;
            };
            speech::DictationTranscriptionCoordinator* coordinator = held->coordinator.get();
            page.automaticLocale = [coordinator] {
                return coordinator ? coordinator->automaticSpeechLocaleIdentifier() : QStringLiteral("en-US");
            };
            page.openSection = openSection;
            MainWindowSettingsAppModel* settingsModel = nullptr;
            shortcuts::QtLocalKeyEventMonitor* keyEvents = nullptr;
            if (model) {
                const QPointer<AppModel> guarded(model);
                settingsModel = new MainWindowSettingsAppModel(*model);
                keyEvents = new shortcuts::QtLocalKeyEventMonitor;
                ShortcutEditorServices services;
                services.shortcutSettings = &model->shortcutSettings();
                services.keyEvents = keyEvents;
                services.coordinator = &model->shortcuts();
                services.announce = [guarded](const QString& text) {
                    if (guarded)
                        guarded->announce(text);
                };
                services.macOSMajorVersion = core::PluginCompatibility::current().macOSMajorVersion;
                page.model = settingsModel;
                page.shortcutEditors = CapabilityShortcutEditor::maker(services);
                page.outstandingMicrophone = [guarded]() -> std::vector<core::MacPermission> {
                    if (!guarded)
                        return {};
                    std::vector<core::MacPermission> outstanding;
                    for (const core::MacPermission permission :
                         guarded->permissionReadiness({core::Capability::dictation}).outstandingPermissions())
                        if (permission == core::MacPermission::microphone)
                            outstanding.push_back(permission);
                    return outstanding;
                };
            }
            auto* view = new dictation::DictationSettingsPage(*held->actions, std::move(page));
            if (model) {
                settingsModel->setParent(view);
                keyEvents->setParent(view);
                QObject::connect(&model->permissions(), &permissions::PermissionCoordinator::stateChanged, view,
                                 &dictation::DictationSettingsPage::refresh);
            }
            return view;
        };
    }
    return dictation::makeDictationModule(std::move(made));
}

} // namespace vl::app
