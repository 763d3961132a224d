#pragma once

// The header the Quick Search and set-up pages begin with: the plugin's symbol tile in its tint,
// its title and the summary of its settings page (empty without one).
//
// A plugin may also have a muted, looping clip above the header; this build ships no clips (and
// links no media playback), so the header stands alone.
#include "core/capability.h"

#include <QWidget>

namespace vl::settings {
class SettingsHero;
}

namespace vl::onboarding {

class OnboardingIntro final : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingIntro(core::Capability capability, QWidget* parent = nullptr);

    settings::SettingsHero* hero() const { return m_hero; }

private:
    settings::SettingsHero* m_hero;
};

} // namespace vl::onboarding
