#include "onboarding/onboarding_intro.h"

#include "core/capability_catalog.h"
#include "settings/widgets/settings_hero.h"
#include "settings/widgets/settings_palette.h"

#include <QVBoxLayout>

namespace vl::onboarding {

OnboardingIntro::OnboardingIntro(core::Capability capability, QWidget* parent)
    : QWidget(parent)
{
    const auto descriptor = core::CapabilityCatalog::descriptor(capability);
    const core::PluginTint tint = descriptor.tint;
    m_hero = new settings::SettingsHero(
        settings::SettingsHero::Icon::tile(descriptor.systemImage,
                                           [tint](const QPalette& palette) {
                                               return settings::SettingsPalette::tintColor(tint, palette);
                                           }),
        descriptor.title, descriptor.settingsPage ? descriptor.settingsPage->summary : QString());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_hero);
}

} // namespace vl::onboarding
