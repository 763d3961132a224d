#include "framework/capability_services.h"

#include "settings/plugins/plugin_settings_page.h"
#include "settings/settings_app_model.h"

namespace vl::app {

void CapabilitySettingsFace::adoptBy(QObject* page) const
{
    if (model)
        model->setParent(page);
    if (keyEventsOwner)
        keyEventsOwner->setParent(page);
}

QWidget* CapabilitySettingsFace::pluginPage(core::Capability capability, QWidget* custom) const
{
    settings::PluginSettingsPage::Extras extras;
    extras.custom = custom;
    auto* page = new settings::PluginSettingsPage(*model, capability, shortcutEditors, std::move(extras));
    adoptBy(page);
    return page;
}

} // namespace vl::app
