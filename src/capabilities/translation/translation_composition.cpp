#include "capabilities/translation/translation_composition.h"

#include "capabilities/translation/translation_descriptor.h"
#include "language/apertium_translator.h"
#include "language/espeak_speech_renderer.h"

#include <QTemporaryDir>

namespace vl::translation {

namespace {

// Everything the module stands on, torn down after it.
struct TranslationServices {
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<RecentTranslations> recents;
    std::unique_ptr<language::ApertiumTranslator> translator;
    std::unique_ptr<language::EspeakSpeechRenderer> renderer;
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
    const auto read = [&preference](const QString& key) {
        const core::PluginPreference* declared = preferenceNamed(key);
        if (!declared || !preference)
            return QString();
        const core::PluginPreference::Value value = preference(*declared);
        return value.isChoice() ? std::get<QString>(value.payload) : QString();
    };
    return language::TranslationLanguagePair::make(read(QStringLiteral("myLanguage")), read(QStringLiteral("otherLanguage")));
}

std::shared_ptr<app::CapabilityModule> makeTranslationModule(TranslationSetup setup)
{
    auto services = std::make_shared<TranslationServices>();
    if (setup.reachesDesktop) {
        services->recents = RecentTranslations::standard();
    } else {
        services->folder = std::make_unique<QTemporaryDir>();
        services->recents = std::make_unique<RecentTranslations>(
            services->folder->filePath(QStringLiteral("recent-translations.json")));
    }
    auto translator = std::make_unique<language::ApertiumTranslator>();
    if (translator->isInstalled())
        services->translator = std::move(translator);
    if (setup.reachesDesktop) {
        services->renderer = std::make_unique<language::EspeakSpeechRenderer>();
        language::TranslatedSpeechPlayer::Environment speech;
        speech.renderer = services->renderer.get();
        speech.makePlayer = setup.makePlayer;
        services->speaker = std::make_unique<language::TranslatedSpeechPlayer>(std::move(speech));
    } else {
        services->speaker = std::make_unique<language::InertTranslationSpeaker>();
    }

    TranslateTabContent::Environment tab;
    tab.recents = services->recents.get();
    tab.speaker = services->speaker.get();
    tab.translator = services->translator.get();
    tab.scheduler = setup.scheduler;
    tab.isEnabled = setup.isEnabled;
    tab.languagePair = [preference = setup.preference] { return languagePairOf(preference); };
    tab.setOtherLanguage = [setPreference = setup.setPreference](const QString& code) {
        const core::PluginPreference* other = preferenceNamed(QStringLiteral("otherLanguage"));
        if (other && setPreference)
            setPreference(core::PluginPreference::Value::choice(code), *other);
    };
    if (language::ApertiumTranslator* apertium = services->translator.get())
        tab.installedPairs = [apertium] { return apertium->installedPairs(); };
    auto content = std::make_unique<TranslateTabContent>(std::move(tab));
    TranslationModule::Environment environment;
    environment.panelOf = setup.panelOf;
    auto* module = new TranslationModule(std::move(content), std::move(environment));
    // The services live as long as the module and go after it.
    return std::shared_ptr<app::CapabilityModule>(module, [services](app::CapabilityModule* held) mutable {
        delete held;
        services.reset();
    });
}

} // namespace vl::translation
