#include "capabilities/translation/translation_composition.h"

#include "capabilities/translation/translation_descriptor.h"
#include "language/apertium_translator.h"
#include "language/language_engines.h"
#include "quicksearch/items/quick_search_hosting.h"
#include "settings/plugins/plugin_preference_store.h"

#include <QTemporaryDir>

namespace vl::translation {

namespace {

// Everything the module stands on, torn down after it.
struct TranslationServices {
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<RecentTranslations> recents;
    std::unique_ptr<language::ApertiumTranslator> translator;
    std::unique_ptr<language::SpeechRendering> renderer;
    std::unique_ptr<language::TranslationSpeaking> speaker;
};

const core::PluginPreference* preferenceNamed(const QString& key)
{
    static const core::CapabilityDescriptor descriptor = translationDescriptor();
    for (const core::PluginPreference& preference : descriptor.preferences) {
        if (preference.key == key)
            return &preference;
    }
    return nullptr;
}

} // namespace

language::TranslationLanguagePair languagePairOf(
    const std::function<core::PluginPreference::Value(const core::PluginPreference&)>& preference)
{
    static const core::CapabilityDescriptor descriptor = translationDescriptor();
    return language::TranslationLanguagePair::ofPreferences(descriptor.preferences, preference);
}

std::shared_ptr<app::CapabilityModule> makeTranslationModule(const app::CapabilityServices& shared)
{
    const auto preference = [plugins = shared.plugins](const core::PluginPreference& declared) {
        return plugins->value(declared, core::Capability::translation);
    };
    auto services = std::make_shared<TranslationServices>();
    if (shared.reachesDesktop) {
        services->recents = RecentTranslations::standard();
    } else {
        services->folder = std::make_unique<QTemporaryDir>();
        services->recents = std::make_unique<RecentTranslations>(
            services->folder->filePath(QStringLiteral("recent-translations.json")));
    }
    auto translator = std::make_unique<language::ApertiumTranslator>();
    if (translator->isInstalled())
        services->translator = std::move(translator);
    if (shared.reachesDesktop) {
        // eSpeak NG loads with the voice engine, at the first spoken translation.
        services->renderer = language::makeSystemSpeechRenderer();
        language::TranslatedSpeechPlayer::Environment speech;
        speech.renderer = services->renderer.get();
        speech.makePlayer = shared.makeAudioPlayer;
        services->speaker = std::make_unique<language::TranslatedSpeechPlayer>(std::move(speech));
    } else {
        services->speaker = std::make_unique<language::InertTranslationSpeaker>();
    }

    TranslateTabContent::Environment tab;
    tab.recents = services->recents.get();
    tab.speaker = services->speaker.get();
    tab.translator = services->translator.get();
    tab.scheduler = shared.scheduler;
    tab.isEnabled = [isStoredEnabled = shared.isStoredEnabled] {
        return isStoredEnabled(core::Capability::translation);
    };
    tab.languagePair = [preference] { return languagePairOf(preference); };
    tab.setOtherLanguage = [plugins = shared.plugins](const QString& code) {
        if (const core::PluginPreference* other = preferenceNamed(QStringLiteral("otherLanguage")))
            plugins->set(core::PluginPreference::Value::choice(code), *other, core::Capability::translation);
    };
    if (language::ApertiumTranslator* apertium = services->translator.get())
        tab.installedPairs = [apertium] { return apertium->installedPairs(); };
    auto content = std::make_unique<TranslateTabContent>(std::move(tab));
    TranslationModule::Environment environment;
    // The Translate tab of the panel, as the context reaches it.
    environment.panelOf = [](const app::CapabilityContext& context) -> std::optional<TranslationPanel> {
        const auto tab =
            quicksearch::QuickSearchTabActions::on(context.palette, core::QuickSearchTab{QStringLiteral("translate")});
        if (!tab)
            return std::nullopt;
        return TranslationPanel{tab->open, tab->toggle, tab->closeIfShowing};
    };
    auto* module = new TranslationModule(std::move(content), std::move(environment));
    // The services live as long as the module and go after it.
    return std::shared_ptr<app::CapabilityModule>(module, [services](app::CapabilityModule* held) mutable {
        delete held;
        services.reset();
    });
}

} // namespace vl::translation
