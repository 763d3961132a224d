#pragma once

// The Setup page of the settings window: "Setup" with the application's icon, and one row,
// "First-time setup", whose "Run Setup Again…" button ("settings.setup.runAgain") starts a rerun of
// the onboarding, which the settings window then shows over itself. The button does nothing before
// the first onboarding was completed or while a rerun goes on.
#include "settings/window/settings_page.h"

class QAbstractButton;

namespace vl::onboarding {

class OnboardingAppModel;

class SetupSettingsView final : public settings::SettingsPage {
    Q_OBJECT

public:
    // The model must outlive the page.
    explicit SetupSettingsView(OnboardingAppModel& model, QWidget* parent = nullptr);

    QAbstractButton* runAgainButton() const { return m_runAgain; }

private:
    QAbstractButton* m_runAgain;
};

} // namespace vl::onboarding
