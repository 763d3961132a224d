#pragma once

// An OnboardingAppModel over the real shell preferences and permission layer (coordinator,
// relaunch prompt, set-up flow, conflict detector), for tests, previews and the settings window
// before the application model is assembled. It is also the set-up flow's shell. Bindings, the
// modules' set-up cards and the outcome of the Spotlight takeover are arranged by hand; it counts
// what it cannot do for real (re-applying the capability context, opening Quick Search, opening a
// settings page).
#include "onboarding/onboarding_app_model.h"
#include "permissions/permission_setup_flow_shell.h"

#include <QHash>

#include <map>

namespace vl::permissions {
class PermissionCoordinator;
class PermissionRelaunchPrompt;
} // namespace vl::permissions

namespace vl::onboarding {

class SimulatedOnboardingAppModel final : public OnboardingAppModel, public permissions::PermissionSetupShell {
    Q_OBJECT

public:
    // Everything must outlive the model. Installs itself as the flow's shell.
    SimulatedOnboardingAppModel(foundation::ShellPreferences& shell, permissions::PermissionCoordinator& coordinator,
                                permissions::PermissionRelaunchPrompt& relaunch,
                                permissions::PermissionSetupFlow& flow, permissions::ConflictDetector& conflicts,
                                settings::PermissionStateProviding& permissionStates, support::Scheduler& scheduler,
                                QObject* parent = nullptr);
    ~SimulatedOnboardingAppModel() override;

    // ---- OnboardingAppModel --------------------------------------------------------------------
    foundation::ShellPreferences& shellPreferences() override { return m_shell; }
    settings::PermissionStateProviding& permissionStates() override { return m_permissionStates; }
    permissions::PermissionSetupFlow& permissionSetup() override { return m_flow; }
    permissions::ConflictDetector& conflicts() override { return m_conflicts; }
    support::Scheduler& scheduler() override { return m_scheduler; }
    std::optional<core::ShortcutBinding> capabilityBinding(core::CapabilityShortcut shortcut) const override;
    shortcuts::SpotlightShortcutConflictStatus spotlightStatus() const override { return m_spotlightStatus; }
    core::PermissionReadinessSnapshot permissionReadiness(const std::set<core::Capability>& capabilities) const override;
    bool isRunningSetupAgain() const override { return m_isRunningSetupAgain; }
    void takeOverSpotlight() override;
    OnboardingFlow continueSetup() override;
    void recordOnboardingProgress(const OnboardingFlow& flow) override;
    void applyPluginChoices(const std::set<core::Capability>& chosen, const std::vector<core::Capability>& offered) override;
    void setCapability(core::Capability capability, bool on) override;
    void finishSetup() override;
    void runSetupAgain() override;
    void endSetupRerun() override;
    void openQuickSearch() override { ++m_quickSearchOpenings; }
    std::optional<permissions::ReferenceApp> runningConflictingApp(const OnboardingStep& step) const override;
    std::vector<FirstLaunchGuide::Change> setupChanges(const std::vector<core::Capability>& plugins) const override;
    std::shared_ptr<const FirstLaunchGuide> setupCard(core::Capability capability) override;
    void refreshForActivation() override;
    void openSystemSettings(const core::SystemSettingsPage& page) override;

    // ---- PermissionSetupShell -------------------------------------------------------------------
    std::set<core::Capability> enabledCapabilities() const override;

    // ---- arranging a scene -----------------------------------------------------------------------
    // Every declared default binding starts bound.
    void setBinding(core::CapabilityShortcut shortcut, std::optional<core::ShortcutBinding> binding);
    void setSetupCard(core::Capability capability, std::shared_ptr<const FirstLaunchGuide> guide);
    // What the next takeovers report, and whether a successful one switched Spotlight's shortcut
    // off (which the saved progress then remembers).
    void setTakeOverOutcome(shortcuts::SpotlightShortcutConflictStatus status, bool switchesSpotlightOff);
    void setAppSwitcherOnEveryDisplay(bool on) { m_appSwitcherOnEveryDisplay = on; }

    // ---- what was asked ---------------------------------------------------------------------------
    int takeOverCount() const { return m_takeOvers; }
    int reapplyCount() const { return m_reapplyCount; }
    int refreshCount() const { return m_refreshCount; }
    int finishCount() const { return m_finishCount; }
    int quickSearchOpenings() const { return m_quickSearchOpenings; }
    const std::vector<core::SystemSettingsPage>& openedPages() const { return m_openedPages; }

private:
    void setRunningSetupAgain(bool running);
    void reapplyCapabilityContext() { ++m_reapplyCount; }

    foundation::ShellPreferences& m_shell;
    permissions::PermissionCoordinator& m_coordinator;
    permissions::PermissionRelaunchPrompt& m_relaunch;
    permissions::PermissionSetupFlow& m_flow;
    permissions::ConflictDetector& m_conflicts;
    settings::PermissionStateProviding& m_permissionStates;
    support::Scheduler& m_scheduler;

    QHash<core::CapabilityShortcut, core::ShortcutBinding> m_bindings;
    std::map<core::Capability, std::shared_ptr<const FirstLaunchGuide>> m_guides;
    shortcuts::SpotlightShortcutConflictStatus m_spotlightStatus;
    shortcuts::SpotlightShortcutConflictStatus m_takeOverOutcome;
    bool m_switchesSpotlightOff = false;
    bool m_appSwitcherOnEveryDisplay = false;
    bool m_isRunningSetupAgain = false;
    int m_takeOvers = 0;
    int m_reapplyCount = 0;
    int m_refreshCount = 0;
    int m_finishCount = 0;
    int m_quickSearchOpenings = 0;
    std::vector<core::SystemSettingsPage> m_openedPages;
};

} // namespace vl::onboarding
