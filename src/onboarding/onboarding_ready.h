#pragma once

// The closing page of the onboarding: "Vellumet is ready" with the application's icon ("It’s in
// the menu bar, where you can turn on more plugins." when some offered plugins stay off), then,
// when set-up changed anything, a group "What changed" ("What Vellumet changes" while set-up runs
// again) with one row per change: its title and how to undo it, and "Open Keyboard Shortcuts…"
// for a change the keyboard-shortcut settings undo.
#include "core/capability.h"

#include <QWidget>

#include <vector>

namespace vl::settings {
class SettingsGroup;
class SettingsHero;
} // namespace vl::settings

namespace vl::onboarding {

class OnboardingAppModel;

class OnboardingReady final : public QWidget {
    Q_OBJECT

public:
    OnboardingReady(OnboardingAppModel& model, const std::vector<core::Capability>& plugins, bool leavesPluginsOff,
                    QWidget* parent = nullptr);

    settings::SettingsHero* hero() const { return m_hero; }
    // Null when nothing changed.
    settings::SettingsGroup* changesGroup() const { return m_changes; }

private:
    settings::SettingsHero* m_hero;
    settings::SettingsGroup* m_changes = nullptr;
};

} // namespace vl::onboarding
