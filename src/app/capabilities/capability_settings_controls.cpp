#include "app/capabilities/capability_settings_controls.h"

#include "settings/widgets/settings_palette.h"

namespace vl::app {

QColor tintColor(core::PluginTint tint, const QPalette& palette)
{
    return settings::SettingsPalette::tintColor(tint, palette);
}

CapabilityControl::CapabilityControl(settings::SettingsAppModel& model, const ShortcutEditorServices& services,
                                     core::Capability capability, std::vector<core::CapabilityShortcut> shortcuts,
                                     std::optional<QString> byline, CommandRows commandRows, QWidget* parent)
    : settings::CapabilityControl(model, capability, std::move(shortcuts), std::move(byline),
                                  CapabilityShortcutEditor::maker(services), std::move(commandRows), parent)
{
}

settings::PluginSettingsPage* makePluginSettingsPage(settings::SettingsAppModel& model,
                                                     const ShortcutEditorServices& services,
                                                     core::Capability capability,
                                                     settings::PluginSettingsPage::Extras extras)
{
    return new settings::PluginSettingsPage(model, capability, CapabilityShortcutEditor::maker(services),
                                            std::move(extras));
}

} // namespace vl::app
