#include "app/composition/app_onboarding_model.h"

#include "app/composition/app_model.h"
#include "app/composition/app_preferences.h"

#include "foundation/shell_preferences.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/spotlight_takeover.h"

namespace vl::app {

AppOnboardingModel::AppOnboardingModel(AppModel& model, QObject* parent)
    : OnboardingAppModel(parent)
    , m_model(model)
{
    connect(&model, &AppModel::isRunningSetupAgainChanged, this, &OnboardingAppModel::isRunningSetupAgainChanged);
    connect(&model.spotlight(), &shortcuts::SpotlightTakeover::conflictStatusChanged, this,
            &OnboardingAppModel::spotlightStatusChanged);
    connect(&model.preferences().bindings(), &shortcuts::ShortcutBindings::capabilityShortcutsChanged, this,
            &OnboardingAppModel::changed);
    connect(&model.shell(), &foundation::ShellPreferences::storedEnabledCapabilitiesChanged, this,
            &OnboardingAppModel::changed);
    connect(&model.permissions(), &permissions::PermissionCoordinator::stateChanged, this,
            &OnboardingAppModel::changed);
    connect(&model.permissionRelaunch(), &permissions::PermissionRelaunchPrompt::permissionsRequiringRelaunchChanged,
            this, &OnboardingAppModel::changed);
}

foundation::ShellPreferences& AppOnboardingModel::shellPreferences()
{
    return m_model.shell();
}

settings::PermissionStateProviding& AppOnboardingModel::permissionStates()
{
    return m_model.permissionStates();
}

permissions::PermissionSetupFlow& AppOnboardingModel::permissionSetup()
{
    return m_model.permissionSetup();
}

permissions::ConflictDetector& AppOnboardingModel::conflicts()
{
    return m_model.conflicts();
}

support::Scheduler& AppOnboardingModel::scheduler()
{
    return m_model.scheduler();
}

std::optional<core::ShortcutBinding> AppOnboardingModel::capabilityBinding(core::CapabilityShortcut shortcut) const
{
    return m_model.capabilityBinding(shortcut);
}

shortcuts::SpotlightShortcutConflictStatus AppOnboardingModel::spotlightStatus() const
{
    return m_model.spotlight().conflictStatus();
}

core::PermissionReadinessSnapshot AppOnboardingModel::permissionReadiness(const std::set<core::Capability>& capabilities) const
{
    return m_model.permissionReadiness(capabilities);
}

bool AppOnboardingModel::isRunningSetupAgain() const
{
    return m_model.isRunningSetupAgain();
}

void AppOnboardingModel::takeOverSpotlight()
{
    m_model.spotlight().takeOver();
}

onboarding::OnboardingFlow AppOnboardingModel::continueSetup()
{
    return m_model.continueSetup();
}

void AppOnboardingModel::recordOnboardingProgress(const onboarding::OnboardingFlow& flow)
{
    m_model.recordOnboardingProgress(flow);
}

void AppOnboardingModel::applyPluginChoices(const std::set<core::Capability>& chosen,
                                            const std::vector<core::Capability>& offered)
{
    m_model.applyPluginChoices(chosen, offered);
}

void AppOnboardingModel::setCapability(core::Capability capability, bool on)
{
    m_model.setCapability(capability, on);
}

void AppOnboardingModel::finishSetup()
{
    m_model.finishSetup();
}

void AppOnboardingModel::runSetupAgain()
{
    m_model.runSetupAgain();
}

void AppOnboardingModel::endSetupRerun()
{
    m_model.endSetupRerun();
}

void AppOnboardingModel::openQuickSearch()
{
    m_model.openQuickSearch();
}

std::optional<permissions::ReferenceApp> AppOnboardingModel::runningConflictingApp(const onboarding::OnboardingStep& step) const
{
    return m_model.runningConflictingApp(step);
}

std::vector<onboarding::FirstLaunchGuide::Change> AppOnboardingModel::setupChanges(const std::vector<core::Capability>& plugins) const
{
    return m_model.setupChanges(plugins);
}

std::shared_ptr<const onboarding::FirstLaunchGuide> AppOnboardingModel::setupCard(core::Capability capability)
{
    return m_model.setupCard(capability);
}

void AppOnboardingModel::refreshForActivation()
{
    m_model.refreshForActivation();
}

void AppOnboardingModel::openSystemSettings(const core::SystemSettingsPage& page)
{
    m_model.permissions().openSystemSettings(page);
}

} // namespace vl::app
