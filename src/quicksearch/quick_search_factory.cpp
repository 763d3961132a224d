#include "quicksearch/quick_search_factory.h"

#include "foundation/shell_preferences.h"
#include "quicksearch/quick_search_module.h"
#include "quicksearch/settings/quick_search_settings_view.h"

namespace vl::quicksearch {

namespace {

// The settings page: the capability's control with the Quick Search shortcut above the page's
// own sections, once the application model exists; the sections alone before.
std::function<QWidget*()> quickSearchSettingsPage(const app::CapabilityServices& services)
{
    QuickSearchSettingsView::Actions actions;
    actions.openQuickSearch = services.openQuickSearch;
    actions.conflictMessage = [conflict = services.searchShortcutConflict]() -> std::optional<QString> {
        return conflict ? conflict() : std::nullopt;
    };
    actions.openKeyboardShortcuts = [open = services.openSystemSettings] {
        if (open)
            open(core::SystemSettingsPage::keyboardShortcuts());
    };
    actions.checkAgain = services.recheckSearchShortcut;
    return [actions, shell = services.shell, settingsFace = services.settingsFace]() -> QWidget* {
        auto* view = new QuickSearchSettingsView(*shell, actions);
        const auto face = settingsFace ? settingsFace() : std::nullopt;
        return face ? face->pluginPage(core::Capability::quickSearch, view) : view;
    };
}

} // namespace

std::shared_ptr<app::CapabilityModule> makeQuickSearchModule(const app::CapabilityServices& services)
{
    return std::make_shared<QuickSearchModule>(quickSearchSettingsPage(services), services.quickSearch.searchTab,
                                               [shell = services.shell] { return shell->defaultQuickSearchTab(); });
}

} // namespace vl::quicksearch
