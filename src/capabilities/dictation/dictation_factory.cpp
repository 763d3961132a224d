#include "capabilities/dictation/dictation_factory.h"

#include "capabilities/dictation/dictation_composition.h"
#include "capabilities/dictation/settings/dictation_settings_page.h"
#include "core/capability_catalog.h"
#include "core/plugin_vocabulary.h"
#include "framework/notices/notch_notices.h"
#include "language/apertium_translator.h"
#include "language/language_engines.h"
#include "language/translated_speech_player.h"
#include "language/translation_languages.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_setup_flow.h"
#include "platform/audio/audio_engine.h"
#include "platform/bundle_info.h"
#include "platform/opening/file_opening.h"
#include "platform/speech/speech_engine.h"
#include "platform/ui/accessibility_announcer.h"
#include "quicksearch/items/quick_search_filter.h"
#include "quicksearch/items/quick_search_text.h"
#include "settings/plugins/plugin_preference_store.h"
#include "shortcuts/text_pasting.h"
#include "speech/dictation_stack.h"

#include <QLocale>

namespace vl::dictation {

namespace {

std::optional<DictationTabFilter> dictationFilter(quicksearch::QuickSearchFilter filter)
{
    switch (filter) {
    case quicksearch::QuickSearchFilter::today: return DictationTabFilter::today;
    case quicksearch::QuickSearchFilter::thisWeek: return DictationTabFilter::thisWeek;
    case quicksearch::QuickSearchFilter::unfinished: return DictationTabFilter::unfinished;
    default: return DictationTabFilter::other;
    }
}

// What the module stands on, torn down after it: the engine, and the translator and speaker of
// the Translate panel of a result.
struct DictationServices {
    std::unique_ptr<speech::DictationStack> stack;
    std::unique_ptr<language::ApertiumTranslator> translator;
    std::unique_ptr<language::SpeechRendering> renderer;
};

// The dictation engine: on the desktop the microphone through Qt Multimedia and the recogniser
// over pocketsphinx, recordings read through libav; elsewhere simulated ones. It shares the
// paster and the clipboard restorer of the Quick Search paste.
std::unique_ptr<speech::DictationStack> makeStack(const app::CapabilityServices& shared)
{
    // The engines load on first use: Qt Multimedia and libav with the audio engine, pocketsphinx
    // with the speech engine.
    platform::installSystemAudioFileReader();
    static shortcuts::InertTextPaster noPaster;
    shortcuts::TextPasting* paster = shared.quickSearch.paster ? shared.quickSearch.paster() : nullptr;
    const auto granted = shared.isGranted;
    speech::DictationStackInputs inputs{
        shared.plugins->settings<speech::DictationSettings>(),
        paster ? *paster : static_cast<shortcuts::TextPasting&>(noPaster),
        shared.quickSearch.restorer ? shared.quickSearch.restorer() : nullptr, *shared.workspace, *shared.scheduler,
        shared.reachesDesktop ? platform::makeSystemMicrophone()
                              : std::make_unique<platform::SimulatedAudioCapture>(),
        shared.reachesDesktop ? platform::makeOnDeviceSpeechRecognizer()
                              : std::make_unique<platform::SimulatedSpeechRecognizer>(),
        shared.allowsDictationSystemAccess,
        [granted] { return granted(core::MacPermission::accessibility); },
        [granted] { return granted(core::MacPermission::microphone); },
        [granted] { return granted(core::MacPermission::speechRecognition); },
        [plugins = shared.plugins] {
            for (const auto& preference : core::CapabilityCatalog::descriptor(core::Capability::dictation).preferences)
                if (preference.key == QLatin1String("restoresClipboard")) {
                    const auto value = plugins->value(preference, core::Capability::dictation);
                    const bool* on = std::get_if<bool>(&value.payload);
                    return on && *on;
                }
            return true;
        },
        platform::BundleInfo::main().version().value_or(QStringLiteral("0.1.0"))};
    return speech::makeDictationStack(std::move(inputs));
}

} // namespace

std::shared_ptr<app::CapabilityModule> makeDictationModule(const app::CapabilityServices& shared)
{
    auto services = std::make_shared<DictationServices>();
    services->stack = makeStack(shared);
    speech::DictationStack* stack = services->stack.get();
    DictationSetup made;
    made.stack = stack;
    made.scheduler = shared.scheduler;
    made.notch = &app::NotchNotices::shared();
    if (shared.overlayWindows)
        made.windows = shared.overlayWindows();
    made.announce = [](const QString& text) { platform::announceForAccessibility(text); };
    made.updateSafety = shared.updateSafety;
    made.setup = shared.permissionSetup.data();
    made.filter = [filter = shared.quickSearch.filter]() -> std::optional<DictationTabFilter> {
        const auto current = filter ? filter() : std::nullopt;
        return current ? dictationFilter(*current) : std::nullopt;
    };
    made.sendText = [](const QString& text, bool pastes, const app::QuickSearchContentActions& actions) {
        quicksearch::QuickSearchText sent{text, false, false, std::nullopt, [] {}};
        if (pastes) {
            sent.plugin = core::Capability::dictation;
            if (actions.pasteText)
                actions.pasteText(sent);
        } else if (actions.copyText) {
            actions.copyText(sent);
        }
    };
    made.reveal = [files = shared.files](const QString& folder) { files->reveal(folder); };
    made.makePlayer = shared.makeAudioPlayer;
    {
        // The Translate panel of a result: an Apertium translator and an eSpeak NG speaker of its
        // own, the user's pair while Translation is on, and the clipboard of the panel.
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
        made.translation.pair = [isStoredEnabled = shared.isStoredEnabled, plugins = shared.plugins] {
            if (!isStoredEnabled(core::Capability::translation))
                return language::TranslationLanguagePair::fallback();
            return language::TranslationLanguagePair::ofPreferences(
                core::CapabilityCatalog::descriptor(core::Capability::translation).preferences,
                [plugins](const core::PluginPreference& preference) {
                    return plugins->value(preference, core::Capability::translation);
                });
        };
        if (shared.reachesDesktop) {
            services->renderer = language::makeSystemSpeechRenderer();
            language::SpeechRendering* renderer = services->renderer.get();
            made.translation.makeSpeaker = [renderer, makePlayer = made.makePlayer] {
                language::TranslatedSpeechPlayer::Environment speech;
                speech.renderer = renderer;
                speech.makePlayer = makePlayer;
                return std::make_unique<language::TranslatedSpeechPlayer>(std::move(speech));
            };
        }
        made.translation.copy = [copy = shared.quickSearch.copyText](const QString& text) {
            if (copy)
                copy(text);
        };
        made.translationServices = services;
    }
    if (stack && stack->actions) {
        // The page: the capability's control with the shell's shortcut editors (which show a
        // refused grab), "Setup required" over the model's readiness, and the engine's groups.
        made.settingsPage = [stack, settingsFace = shared.settingsFace, openSection = shared.openSettings,
                             readiness = shared.readiness, permissions = shared.permissions]() -> QWidget* {
            const auto face = settingsFace ? settingsFace() : std::nullopt;
            DictationSettingsPage::Environment page;
            platform::SpeechRecognizer* recognizer = stack->recognizer.get();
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
            speech::DictationTranscriptionCoordinator* coordinator = stack->coordinator.get();
            page.automaticLocale = [coordinator] {
                return coordinator ? coordinator->automaticSpeechLocaleIdentifier() : QStringLiteral("en-US");
            };
            page.openSection = openSection;
            if (face) {
                page.model = face->model;
                page.shortcutEditors = face->shortcutEditors;
                page.outstandingMicrophone = [readiness]() -> std::vector<core::MacPermission> {
                    std::vector<core::MacPermission> outstanding;
                    for (const core::MacPermission permission :
                         readiness({core::Capability::dictation}).outstandingPermissions())
                        if (permission == core::MacPermission::microphone)
                            outstanding.push_back(permission);
                    return outstanding;
                };
            }
            auto* view = new DictationSettingsPage(*stack->actions, std::move(page));
            if (face) {
                face->adoptBy(view);
                if (permissions)
                    QObject::connect(permissions.data(), &permissions::PermissionCoordinator::stateChanged,
                                     view, &DictationSettingsPage::refresh);
            }
            return view;
        };
    }
    return makeDictationModule(std::move(made));
}

} // namespace vl::dictation
