#pragma once

// The onboarding window's and the Setup page's view of the application model: the services they
// show and the operations they call, each passed on to the AppModel. Its changed() follows what
// the pages redraw from: the capability shortcuts, the enabled capabilities, the permission states
// and the permissions waiting for a relaunch.
//
// Main thread only. The model must outlive it.
#include "onboarding/onboarding_app_model.h"

namespace vl::app {

class AppModel;

class AppOnboardingModel final : public onboarding::OnboardingAppModel {
    Q_OBJECT

public:
    explicit AppOnboardingModel(AppModel& model, QObject* parent = nullptr);

    foundation::ShellPreferences& shellPreferences() override;
    settings::PermissionStateProviding& permissionStates() override;
    permissions::PermissionSetupFlow& permissionSetup() override;
    permissions::ConflictDetector& conflicts() override;
    support::Scheduler& scheduler() override;

    std::optional<core::ShortcutBinding> capabilityBinding(core::CapabilityShortcut shortcut) const override;
    shortcuts::SpotlightShortcutConflictStatus spotlightStatus() const override;
    core::PermissionReadinessSnapshot permissionReadiness(const std::set<core::Capability>& capabilities) const override;
    bool isRunningSetupAgain() const override;

    void takeOverSpotlight() override;
    onboarding::OnboardingFlow continueSetup() override;
    void recordOnboardingProgress(const onboarding::OnboardingFlow& flow) override;
    void applyPluginChoices(const std::set<core::Capability>& chosen,
                            const std::vector<core::Capability>& offered) override;
    void setCapability(core::Capability capability, bool on) override;
    void finishSetup() override;
    void runSetupAgain() override;
    void endSetupRerun() override;
    void openQuickSearch() override;
    std::optional<permissions::ReferenceApp> runningConflictingApp(const onboarding::OnboardingStep& step) const override;
    std::vector<onboarding::FirstLaunchGuide::Change> setupChanges(const std::vector<core::Capability>& plugins) const override;
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(core::Capability capability) override;
    void refreshForActivation() override;
    void openSystemSettings(const core::SystemSettingsPage& page) override;

private:
    AppModel& m_model;
};

} // namespace vl::app
