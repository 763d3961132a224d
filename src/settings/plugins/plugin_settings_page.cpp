#include "settings/plugins/plugin_settings_page.h"

#include "core/capability_catalog.h"
#include "settings/plugins/plugin_permissions_group.h"

namespace vl::settings {

PluginSettingsPage::PluginSettingsPage(SettingsAppModel& model, core::Capability capability,
                                       CapabilityControl::ShortcutEditorMaker shortcutEditors, QWidget* parent)
    : PluginSettingsPage(model, capability, std::move(shortcutEditors), Extras(), parent)
{
}

PluginSettingsPage::PluginSettingsPage(SettingsAppModel& model, core::Capability capability,
                                       CapabilityControl::ShortcutEditorMaker shortcutEditors, Extras extras,
                                       QWidget* parent)
    : SettingsPage(parent)
    , m_capability(capability)
{
    const auto descriptor = core::CapabilityCatalog::descriptor(capability);
    setNavigationTitle(descriptor.title);
    if (!descriptor.isAvailable) {
        // This version does not carry its work: what it is and why it cannot be turned on, but no
        // shortcuts, permissions or settings that would do nothing.
        addContent(new CapabilityControl(model, capability, {}, byline(descriptor.category), std::move(shortcutEditors),
                                         {}));
        delete extras.abovePreferences;
        delete extras.custom;
        return;
    }
    addContent(new CapabilityControl(model, capability, descriptor.shortcutIDs(), byline(descriptor.category),
                                     std::move(shortcutEditors), std::move(extras.commandRows)));
    addContent(new PluginPermissionsGroup(model, capability));
    if (extras.abovePreferences)
        addContent(extras.abovePreferences);
    addContent(new PluginPreferenceGroups(model, capability, std::move(extras.unavailableGroups),
                                          std::move(extras.groupRows)));
    if (extras.custom)
        addContent(extras.custom);
}

QString PluginSettingsPage::byline(core::PluginCategory category)
{
    return QStringLiteral("Official plugin by Vellumet · ") + toString(category);
}

} // namespace vl::settings
