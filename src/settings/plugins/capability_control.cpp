#include "settings/plugins/capability_control.h"

#include "core/capability_catalog.h"
#include "settings/plugins/capability_off_banner.h"
#include "settings/plugins/plugin_preference_row.h"
#include "settings/settings_app_model.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_hero.h"
#include "settings/widgets/settings_palette.h"
#include "support/precondition.h"

#include <QVBoxLayout>

namespace vl::settings {

using core::CapabilityCatalog;

CapabilityControl::CapabilityControl(SettingsAppModel& model, core::Capability capability,
                                     std::vector<core::CapabilityShortcut> shortcuts, std::optional<QString> byline,
                                     ShortcutEditorMaker editors, CommandRows commandRows, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_capability(capability)
{
    VL_PRECONDITION(shortcuts.empty() || editors, "a page with shortcuts needs the shortcut editor");
    setObjectName(QStringLiteral("capability.control.") + toString(capability));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    const auto descriptor = CapabilityCatalog::descriptor(capability);
    const auto tint = descriptor.tint;
    column->addWidget(new SettingsHero(
        SettingsHero::Icon::tile(descriptor.systemImage,
                                 [tint](const QPalette& palette) { return SettingsPalette::tintColor(tint, palette); }),
        descriptor.title, descriptor.settingsPage ? descriptor.settingsPage->summary : QString(), byline, this));
    column->addWidget(new CapabilityOffBanner(model, capability, this));

    const auto top = descriptor.topPreferences();
    if (!top.empty()) {
        auto* group = new SettingsGroup(std::nullopt, std::nullopt, nullptr, this);
        for (const auto& preference : top)
            group->addRow(new PluginPreferenceRow(model, capability, preference));
        m_topRows = group;
        column->addWidget(group);
    }
    if (!shortcuts.empty()) {
        auto* commands = new SettingsGroup(QStringLiteral("Commands"), std::nullopt, nullptr, this);
        for (core::CapabilityShortcut shortcut : shortcuts) {
            commands->addRow(editors(shortcut));
            if (commandRows) {
                for (QWidget* extra : commandRows(shortcut))
                    commands->addRow(extra);
            }
        }
        m_commands = commands;
        column->addWidget(commands);
    }
    connect(&model, &SettingsAppModel::changed, this, &CapabilityControl::refresh);
    refresh();
}

void CapabilityControl::refresh()
{
    if (m_topRows)
        m_topRows->setEnabled(m_model.isEnabled(m_capability));
}

} // namespace vl::settings
