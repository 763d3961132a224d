#include "onboarding/simulated_onboarding_app_model.h"

#include "core/capability_catalog.h"
#include "core/permission_authorization_state.h"
#include "foundation/shell_preferences.h"
#include "onboarding/setup_changes.h"
#include "permissions/conflicting_app_detector.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "permissions/permission_setup_flow.h"
#include "permissions/permission_setup_flow_assistant.h"

#include <algorithm>

namespace vl::onboarding {

using core::Capability;
using core::MacPermission;
using permissions::ReferenceApp;

SimulatedOnboardingAppModel::SimulatedOnboardingAppModel(
    foundation::ShellPreferences& shell, permissions::PermissionCoordinator& coordinator,
    permissions::PermissionRelaunchPrompt& relaunch, permissions::PermissionSetupFlow& flow,
    permissions::ConflictDetector& conflicts, settings::PermissionStateProviding& permissionStates,
    support::Scheduler& scheduler, QObject* parent)
    : OnboardingAppModel(parent)
    , m_shell(shell)
    , m_coordinator(coordinator)
    , m_relaunch(relaunch)
    , m_flow(flow)
    , m_conflicts(conflicts)
    , m_permissionStates(permissionStates)
    , m_scheduler(scheduler)
{
    for (const auto& descriptor : core::CapabilityCatalog::all()) {
        for (const auto& shortcut : descriptor.declaredShortcuts) {
            if (shortcut.defaultBinding)
                m_bindings.insert(shortcut.id, *shortcut.defaultBinding);
        }
    }
    m_flow.setShell(this);
}

SimulatedOnboardingAppModel::~SimulatedOnboardingAppModel()
{
    if (m_flow.shell() == this)
        m_flow.setShell(nullptr);
}

std::optional<core::ShortcutBinding> SimulatedOnboardingAppModel::capabilityBinding(core::CapabilityShortcut shortcut) const
{
    const auto found = m_bindings.constFind(shortcut);
    if (found == m_bindings.cend())
        return std::nullopt;
    return *found;
}

core::PermissionReadinessSnapshot SimulatedOnboardingAppModel::permissionReadiness(const std::set<Capability>& capabilities) const
{
    std::map<MacPermission, core::PermissionAuthorizationState> states;
    for (MacPermission permission : allCasesOf(MacPermission{}))
        states[permission] = m_coordinator.state(permission);
    const auto& waiting = m_relaunch.permissionsRequiringRelaunch();
    return core::PermissionReadinessSnapshot(capabilities, states, std::set<MacPermission>(waiting.begin(), waiting.end()),
                                             [](Capability) { return std::set<MacPermission>{}; });
}

std::set<Capability> SimulatedOnboardingAppModel::enabledCapabilities() const
{
    return m_shell.storedEnabledCapabilities();
}

void SimulatedOnboardingAppModel::takeOverSpotlight()
{
    ++m_takeOvers;
    shortcuts::SpotlightShortcutConflictStatus status = shortcuts::SpotlightShortcutConflictStatus::noConflict();
    // The takeover acts only before onboarding completed, and only with a Quick Search binding.
    if (!m_shell.didCompleteOnboarding() && capabilityBinding(core::CapabilityShortcut::quickSearch)) {
        status = m_takeOverOutcome;
        if (status.kind == shortcuts::SpotlightShortcutConflictStatus::Kind::noConflict && m_switchesSpotlightOff) {
            auto progress = m_shell.setupProgress();
            progress.tookCommandSpace = true;
            m_shell.setSetupProgress(progress);
        }
    }
    if (status == m_spotlightStatus)
        return;
    m_spotlightStatus = status;
    Q_EMIT spotlightStatusChanged();
}

OnboardingFlow SimulatedOnboardingAppModel::continueSetup()
{
    const auto choices = OnboardingFlow::availableChoices(m_shell.compatibility());
    const foundation::SetupProgress saved = m_shell.setupProgress();
    const OnboardingFlow flow = OnboardingFlow::restore(choices, m_shell.storedEnabledCapabilities(), saved);
    if (saved.step) {
        // Redo what the pages already passed did.
        if (flow.isPast(OnboardingStep::quickSearch()))
            takeOverSpotlight();
        if (flow.isPast(OnboardingStep::choosePlugins()))
            reapplyCapabilityContext();
    } else {
        auto progress = saved;
        progress.missingPermissions.clear();
        for (MacPermission permission : allCasesOf(MacPermission{})) {
            if (!core::isGranted(m_coordinator.state(permission)))
                progress.missingPermissions.push_back(core::toString(permission));
        }
        m_shell.setSetupProgress(progress);
    }
    recordOnboardingProgress(flow);
    return flow;
}

void SimulatedOnboardingAppModel::recordOnboardingProgress(const OnboardingFlow& flow)
{
    auto progress = m_shell.setupProgress();
    flow.record(progress);
    m_shell.setSetupProgress(progress);
}

void SimulatedOnboardingAppModel::applyPluginChoices(const std::set<Capability>& chosen,
                                                     const std::vector<Capability>& offered)
{
    for (Capability capability : offered) {
        const bool on = chosen.count(capability) > 0;
        if (on != (m_shell.storedEnabledCapabilities().count(capability) > 0))
            setCapability(capability, on);
    }
    reapplyCapabilityContext();
}

void SimulatedOnboardingAppModel::setCapability(Capability capability, bool on)
{
    if (!on && core::CapabilityCatalog::descriptor(capability).isAlwaysOn)
        return;
    if (!on)
        m_flow.capabilityTurnedOff(capability);
    m_shell.setEnabled(capability, on);
    reapplyCapabilityContext();
    Q_EMIT changed();
}

void SimulatedOnboardingAppModel::finishSetup()
{
    ++m_finishCount;
    m_shell.setDidCompleteOnboarding(true);
    m_shell.setSetupProgress({});
    reapplyCapabilityContext();
}

void SimulatedOnboardingAppModel::runSetupAgain()
{
    if (!m_shell.didCompleteOnboarding() || m_isRunningSetupAgain)
        return;
    m_shell.setSetupProgress({});
    setRunningSetupAgain(true);
}

void SimulatedOnboardingAppModel::endSetupRerun()
{
    if (!m_isRunningSetupAgain)
        return;
    setRunningSetupAgain(false);
    m_shell.setSetupProgress({});
}

void SimulatedOnboardingAppModel::setRunningSetupAgain(bool running)
{
    if (m_isRunningSetupAgain == running)
        return;
    m_isRunningSetupAgain = running;
    Q_EMIT isRunningSetupAgainChanged();
}

std::optional<ReferenceApp> SimulatedOnboardingAppModel::runningConflictingApp(const OnboardingStep& step) const
{
    const std::optional<ReferenceApp> app = clashingApp(step);
    if (app && m_conflicts.isRunning(*app))
        return app;
    return std::nullopt;
}

std::vector<FirstLaunchGuide::Change> SimulatedOnboardingAppModel::setupChanges(const std::vector<Capability>& plugins) const
{
    SetupChangesInput input;
    const auto& progress = m_shell.setupProgress();
    input.tookCommandSpace = progress.tookCommandSpace;
    input.quickSearchBinding = capabilityBinding(core::CapabilityShortcut::quickSearch);
    for (Capability plugin : plugins) {
        const auto found = m_guides.find(plugin);
        input.pluginChanges.push_back(found != m_guides.end() && found->second ? found->second->change : std::nullopt);
    }
    input.appSwitcherOnEveryDisplay = m_appSwitcherOnEveryDisplay;
    input.requiredPermissions = permissionReadiness(std::set<Capability>(plugins.begin(), plugins.end())).requiredPermissions;
    input.missingPermissionsAtStart = progress.missingPermissions;
    input.isGrantedNow = [this](MacPermission permission) { return core::isGranted(m_coordinator.state(permission)); };
    return onboarding::setupChanges(input);
}

std::shared_ptr<const FirstLaunchGuide> SimulatedOnboardingAppModel::setupCard(Capability capability)
{
    const auto found = m_guides.find(capability);
    return found == m_guides.end() ? nullptr : found->second;
}

void SimulatedOnboardingAppModel::refreshForActivation()
{
    ++m_refreshCount;
    m_coordinator.refresh();
    m_relaunch.permissionsChanged(m_coordinator);
    m_flow.assistant().refreshState(m_coordinator);
    m_flow.advance();
    Q_EMIT changed();
}

void SimulatedOnboardingAppModel::openSystemSettings(const core::SystemSettingsPage& page)
{
    m_openedPages.push_back(page);
    m_coordinator.openSystemSettings(page);
}

void SimulatedOnboardingAppModel::setBinding(core::CapabilityShortcut shortcut, std::optional<core::ShortcutBinding> binding)
{
    if (binding)
        m_bindings.insert(shortcut, *binding);
    else
        m_bindings.remove(shortcut);
    Q_EMIT changed();
}

void SimulatedOnboardingAppModel::setSetupCard(Capability capability, std::shared_ptr<const FirstLaunchGuide> guide)
{
    m_guides[capability] = std::move(guide);
    Q_EMIT changed();
}

void SimulatedOnboardingAppModel::setTakeOverOutcome(shortcuts::SpotlightShortcutConflictStatus status,
                                                     bool switchesSpotlightOff)
{
    m_takeOverOutcome = std::move(status);
    m_switchesSpotlightOff = switchesSpotlightOff;
}

} // namespace vl::onboarding
