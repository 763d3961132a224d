#include "capabilities/emoji/emoji_picker_factory.h"

#include "capabilities/emoji/emoji_picker_module.h"
#include "quicksearch/items/quick_search_hosting.h"
#include "settings/plugins/plugin_preference_store.h"

#include <QPointer>
#include <QTemporaryDir>

namespace vl::emoji {

std::shared_ptr<app::CapabilityModule> makeEmojiPickerModule(const app::CapabilityServices& shared)
{
    EmojiPickerModule::Environment environment;
    if (shared.reachesDesktop) {
        environment.recents = EmojiRecents::standard();
    } else {
        auto folder = std::make_shared<QTemporaryDir>();
        auto recents = std::make_shared<EmojiRecents>(folder->filePath(QStringLiteral("emoji-recent.json")));
        // The folder lives as long as the recents.
        environment.recents = std::shared_ptr<EmojiRecents>(
            recents.get(), [recents, folder](EmojiRecents*) mutable { recents.reset(); });
    }
    environment.isEnabled = [isStoredEnabled = shared.isStoredEnabled] {
        return isStoredEnabled(core::Capability::emojiPicker);
    };
    environment.settings = [plugins = shared.plugins](const core::PluginPreference& preference) {
        return plugins->value(preference, core::Capability::emojiPicker);
    };
    environment.panelOf = [](const app::CapabilityContext& context) -> std::optional<EmojiPanel> {
        const auto tab =
            quicksearch::QuickSearchTabActions::on(context.palette, core::QuickSearchTab{QStringLiteral("emoji")});
        if (!tab)
            return std::nullopt;
        return EmojiPanel{tab->open, tab->toggle, tab->isShowing, tab->close};
    };
    auto module = std::make_shared<EmojiPickerModule>(std::move(environment));
    if (shared.quickSearch.listEmoji) {
        app::SearchTabEmojiSource source;
        source.find = [provider = module->quickSearchProvider()](const QString& text) {
            std::vector<quicksearch::QuickSearchEmoji> found;
            for (const EmojiSearchResult& hit : provider(text))
                found.push_back({hit.glyph, hit.baseGlyph, hit.name});
            return found;
        };
        source.use = [use = module->quickSearchUse()](const quicksearch::QuickSearchEmoji& chosen) {
            use({chosen.glyph, chosen.baseGlyph, chosen.name});
        };
        source.allowed = [tab = QPointer<EmojiTabContent>(&module->emojiTab())] {
            return tab && tab->isEnabled() && tab->showsInQuickSearch();
        };
        shared.quickSearch.listEmoji(std::move(source));
    }
    return module;
}

} // namespace vl::emoji
