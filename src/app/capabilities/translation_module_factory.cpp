#include "app/capabilities/translation_module_factory.h"

#include "app/composition/app_composition.h"
#include "app/composition/app_preferences.h"
#include "capabilities/translation/translation_composition.h"
#include "foundation/shell_preferences.h"
#include "platform/audio/linux/media_audio_player.h"
#include "platform/audio/simulated_audio_player.h"
#include "quicksearch/quick_search_hosting.h"
#include "settings/plugins/plugin_preference_store.h"

namespace vl::app {

std::shared_ptr<CapabilityModule> makeTranslationModule(const AppComposition& record, AppPreferences& preferences)
{
    translation::TranslationSetup setup;
    setup.reachesDesktop = record.reachesDesktop;
    setup.isEnabled = [shell = &preferences.shell()] {
        return shell->storedEnabledCapabilities().contains(core::Capability::translation);
    };
    setup.preference = [plugins = &preferences.plugins()](const core::PluginPreference& preference) {
        return plugins->value(preference, core::Capability::translation);
    };
    setup.setPreference = [plugins = &preferences.plugins()](const core::PluginPreference::Value& value,
                                                              const core::PluginPreference& preference) {
        plugins->set(value, preference, core::Capability::translation);
    };
    setup.panelOf = [](const CapabilityContext& context) -> std::optional<translation::TranslationPanel> {
        quicksearch::QuickSearchHosting* palette = context.palette;
        if (!palette)
            return std::nullopt;
        const core::QuickSearchTab tab{QStringLiteral("translate")};
        return translation::TranslationPanel{
            .open = [palette, tab] { palette->open(tab); },
            .toggle = [palette, tab] { palette->toggle(tab); },
            .closeIfShowing = [palette, tab] { palette->closeIfShowing(tab); },
        };
    };
    setup.scheduler = record.scheduler.get();
    const bool desktop = record.reachesDesktop;
    setup.makePlayer = [desktop]() -> std::unique_ptr<platform::AudioFilePlayer> {
        if (desktop)
            return std::make_unique<platform::MediaAudioPlayer>();
        return std::make_unique<platform::SimulatedAudioPlayer>();
    };
    return translation::makeTranslationModule(std::move(setup));
}

} // namespace vl::app
