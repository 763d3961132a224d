#include "onboarding/onboarding_choose_plugins.h"

#include "core/capability_catalog.h"
#include "core/settings_section.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_hero.h"
#include "settings/widgets/settings_icon_tile.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "settings/widgets/settings_switch.h"
#include "settings/widgets/settings_toggle_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vl::onboarding {

using core::Capability;
using settings::SettingsPalette;

OnboardingChoosePlugins::OnboardingChoosePlugins(const std::vector<Capability>& choices,
                                                 const std::set<Capability>& chosen,
                                                 std::function<void(Capability, bool)> setChosen, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("onboarding.page.choosePlugins"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The Plugins section belongs to no plugin, so its tile is grey.
    column->addWidget(new settings::SettingsHero(
        settings::SettingsHero::Icon::tile(core::SettingsSection::plugins().systemImage(),
                                           [](const QPalette& palette) {
                                               return SettingsPalette::tintColor(core::PluginTint::gray, palette);
                                           }),
        QStringLiteral("Choose your plugins"), QStringLiteral("Change them anytime in Settings › Plugins.")));

    auto* group = new settings::SettingsGroup(std::nullopt, std::nullopt, nullptr, this);
    auto shared = std::make_shared<std::function<void(Capability, bool)>>(std::move(setChosen));
    for (Capability capability : choices) {
        const auto descriptor = core::CapabilityCatalog::descriptor(capability);
        auto* label = new QWidget;
        auto* labelRow = new QHBoxLayout(label);
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(11);
        const core::PluginTint tint = descriptor.tint;
        auto* tile = new settings::SettingsIconTile(
            descriptor.systemImage, [tint](const QPalette& palette) { return SettingsPalette::tintColor(tint, palette); },
            26, label);
        tile->setAccessibleName(QString());
        labelRow->addWidget(tile, 0, Qt::AlignVCenter);
        labelRow->addWidget(new settings::SettingsRowLabel(
                                descriptor.title,
                                descriptor.settingsPage ? std::optional(descriptor.settingsPage->summary) : std::nullopt,
                                label),
                            1, Qt::AlignVCenter);
        auto* row = new settings::SettingsToggleRow(label);
        row->setProperty("capability", core::toString(capability)); // each row is identified by its plugin
        settings::SettingsSwitch* toggle = row->toggle();
        toggle->setObjectName(QStringLiteral("onboarding.plugin.") + core::toString(capability));
        toggle->setAccessibleName(descriptor.title);
        toggle->setChecked(chosen.count(capability) > 0);
        connect(toggle, &QAbstractButton::toggled, this, [shared, capability](bool on) {
            if (*shared)
                (*shared)(capability, on);
        });
        group->addRow(row);
    }
    column->addWidget(group);
}

QAbstractButton* OnboardingChoosePlugins::toggle(Capability capability) const
{
    return findChild<QAbstractButton*>(QStringLiteral("onboarding.plugin.") + core::toString(capability));
}

} // namespace vl::onboarding
