#include "permissions/permission_setup_flow.h"

#include "core/capability_catalog.h"
#include "foundation/shell_preferences.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "permissions/permission_setup_flow_assistant.h"
#include "permissions/permission_setup_flow_shell.h"
#include "support/main_thread.h"

#include <algorithm>

namespace vl::permissions {

using core::Capability;
using core::MacPermission;
using core::PermissionRecoveryAction;
using core::PermissionRecoveryPresentation;
using Presentation = PermissionSetupFlowAssistant::Presentation;

PermissionSetupFlow::PermissionSetupFlow(PermissionCoordinator& permissions, PermissionRelaunchPrompt& relaunch,
                                         const foundation::ShellPreferences& preferences,
                                         PermissionSetupFlowAssistant& assistant, support::Scheduler& scheduler,
                                         std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent)
    , m_permissions(permissions)
    , m_relaunch(relaunch)
    , m_preferences(preferences)
    , m_assistant(assistant)
    , m_scheduler(scheduler)
    , m_pollInterval(pollInterval)
{
}

PermissionSetupFlow::~PermissionSetupFlow()
{
    m_monitor.cancel();
}

void PermissionSetupFlow::setShell(PermissionSetupShell* shell)
{
    m_shell = shell;
    m_shellObject = dynamic_cast<QObject*>(shell);
}

PermissionSetupShell* PermissionSetupFlow::shell() const
{
    // A shell that is a QObject and has gone away counts as none.
    if (m_shell && dynamic_cast<QObject*>(m_shell) != nullptr && m_shellObject.isNull())
        return nullptr;
    return m_shell;
}

// ---- shell access ----------------------------------------------------------------------------

void PermissionSetupFlow::shellRefresh()
{
    if (PermissionSetupShell* s = shell())
        s->refreshForActivation();
}

std::set<Capability> PermissionSetupFlow::shellEnabledCapabilities() const
{
    if (PermissionSetupShell* s = shell())
        return s->enabledCapabilities();
    return {};
}

std::vector<MacPermission> PermissionSetupFlow::requiredPermissions(const std::set<Capability>& capabilities) const
{
    if (PermissionSetupShell* s = shell())
        return s->permissionReadiness(capabilities).requiredPermissions;
    return core::CapabilityCatalog::requiredPermissions(capabilities,
                                                        [](Capability) { return std::set<MacPermission>{}; });
}

// ---- PermissionSetupHosting -------------------------------------------------------------------

void PermissionSetupFlow::refreshPermissions()
{
    shellRefresh();
}

std::vector<MacPermission> PermissionSetupFlow::missingPermissions(Capability capability) const
{
    if (PermissionSetupShell* s = shell())
        return s->permissionReadiness({capability}).outstandingPermissions();
    return {};
}

void PermissionSetupFlow::offerCapabilitySetup(const std::vector<MacPermission>& missing)
{
    if (offerFollowUp(missing, Capability::dictation))
        return;
    const QString names = core::listText(missing);
    const CapabilitySetupOffer offer{
        .capability = QStringLiteral("Dictation"),
        .permissionNames = names,
        .instruction = QStringLiteral("Set up ") + names + QStringLiteral(" to use Dictation."),
        .buttonTitle = QStringLiteral("Set Up Dictation…"),
    };
    QPointer<PermissionSetupFlow> self(this);
    m_followUpRun.reset();
    m_assistant.present(offer, Presentation::dictationSetup(missing), [self] {
        if (self)
            self->start(Capability::dictation);
    });
}

void PermissionSetupFlow::recheckPresentedStep()
{
    startMonitor();
    if (!m_presentedStep)
        return;
    const MacPermission step = *m_presentedStep;
    switch (PermissionCoordinator::recoveryAction(step, m_permissions.state(step))) {
    case PermissionRecoveryAction::none:
        return;
    case PermissionRecoveryAction::request:
        if (m_permissions.activeRequest())
            return;
        startRecover(step, false);
        return;
    case PermissionRecoveryAction::openSystemSettings:
        // The card restarts the run it belongs to, not always Dictation's.
        if (offerFollowUp({step}, m_capability))
            return;
        startRecover(step, false);
        return;
    }
}

bool PermissionSetupFlow::offerFollowUp(const std::vector<MacPermission>& permissions,
                                        std::optional<Capability> runCapability)
{
    const PermissionRelaunchAdvisor& advisor = m_relaunch.advisor();
    for (MacPermission permission : permissions) {
        if (!advisor.wasSentToSettings(permission))
            continue;
        QPointer<PermissionSetupFlow> self(this);
        QPointer<PermissionRelaunchPrompt> prompt(&m_relaunch);
        m_assistant.presentFollowUp(
            permission,
            [self, runCapability] {
                if (self)
                    self->start(runCapability);
            },
            [prompt] {
                if (prompt)
                    prompt->restart();
            });
        m_followUpRun = runCapability;
        return true;
    }
    return false;
}

// ---- the run ----------------------------------------------------------------------------------

void PermissionSetupFlow::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT isRunningChanged();
}

void PermissionSetupFlow::setPresented(std::optional<MacPermission> step,
                                       std::optional<PermissionRecoveryAction> action)
{
    const bool changed = m_presentedStep != step;
    m_presentedStep = step;
    m_presentedAction = action;
    if (changed)
        Q_EMIT presentedStepChanged();
}

void PermissionSetupFlow::start(std::optional<Capability> capability)
{
    support::assertMainThread();
    m_permissions.refresh();
    m_assistant.close();
    m_followUpRun.reset();
    const std::set<Capability> capabilities
        = capability ? std::set<Capability>{*capability} : m_preferences.storedEnabledCapabilities();
    m_steps = requiredPermissions(capabilities);
    m_capability = capability;
    setPresented(std::nullopt, std::nullopt);
    setRunning(true);
    startMonitor();
    advance();
}

void PermissionSetupFlow::stop()
{
    if (m_presentedStep) {
        const std::optional<Presentation> shown = m_assistant.presentation();
        if (shown
            && (shown->kind == Presentation::Kind::applicationDrag || shown->kind == Presentation::Kind::enableSwitch)
            && shown->permission == m_presentedStep)
            m_assistant.close();
    }
    setRunning(false);
    m_steps.clear();
    m_capability.reset();
    setPresented(std::nullopt, std::nullopt);
    m_monitor.cancel();
    m_monitor = {};
    ++m_monitorGeneration;
}

void PermissionSetupFlow::startMonitor()
{
    m_monitor.cancel();
    ++m_monitorGeneration;
    m_pollCount = 0;
    QPointer<PermissionSetupFlow> self(this);
    const quint64 generation = m_monitorGeneration;
    m_monitor = m_scheduler.schedule(m_pollInterval, [self, generation] {
        if (self && self->m_monitorGeneration == generation)
            self->poll();
    });
}

void PermissionSetupFlow::poll()
{
    if (!m_isRunning)
        return; // the task ends: nothing runs any more
    const quint64 generation = m_monitorGeneration;
    const int thisPoll = m_pollCount;
    QPointer<PermissionSetupFlow> self(this);
    shellRefresh();
    // The refresh may have ended the run (which cancels this task) or replaced the task.
    if (!self || m_monitorGeneration != generation)
        return;
    m_pollCount = thisPoll + 1;
    if (m_pollCount >= maximumPolls) {
        stop();
        return;
    }
    m_monitor = m_scheduler.schedule(m_pollInterval, [self, generation] {
        if (self && self->m_monitorGeneration == generation)
            self->poll();
    });
}

void PermissionSetupFlow::advance()
{
    if (!m_isRunning)
        return;
    const std::set<Capability> enabled = shellEnabledCapabilities();
    if (m_capability && !enabled.contains(*m_capability)) {
        stop();
        return;
    }
    if (m_permissions.activeRequest())
        return; // the run waits for the request in flight
    const std::set<Capability> checked = m_capability ? std::set<Capability>{*m_capability} : enabled;
    const std::vector<MacPermission> required = requiredPermissions(checked);
    std::optional<MacPermission> next;
    for (MacPermission step : m_steps) {
        if (std::find(required.begin(), required.end(), step) != required.end()
            && !core::isGranted(m_permissions.state(step))) {
            next = step;
            break;
        }
    }
    if (!next) {
        stop(); // complete
        return;
    }
    const PermissionRecoveryAction action = PermissionCoordinator::recoveryAction(*next, m_permissions.state(*next));
    if (m_presentedStep != next) {
        setPresented(next, action);
        startRecover(*next, true);
        return;
    }
    // The same step: a system prompt answered without granting ends the run.
    if (m_presentedAction == PermissionRecoveryAction::request && action == PermissionRecoveryAction::openSystemSettings)
        stop();
}

void PermissionSetupFlow::startRecover(MacPermission permission, bool onlyWhileRunning)
{
    QPointer<PermissionSetupFlow> self(this);
    m_scheduler.schedule(std::chrono::milliseconds(0), [self, permission, onlyWhileRunning] {
        if (!self || (onlyWhileRunning && !self->m_isRunning))
            return;
        self->recover(permission, true);
    });
}

void PermissionSetupFlow::recoverAccessibility()
{
    startRecover(MacPermission::accessibility, false);
}

QCoro::Task<void> PermissionSetupFlow::recover(MacPermission permission, bool fromCard)
{
    support::assertMainThread();
    QPointer<PermissionSetupFlow> self(this);
    const bool wasRunning = m_isRunning;
    shellRefresh();
    if (!self || core::isGranted(m_permissions.state(permission)))
        co_return;
    const PermissionRecoveryAction action = PermissionCoordinator::recoveryAction(permission, m_permissions.state(permission));
    bool showsDragCard = false;
    switch (core::recoveryPresentation(permission, action)) {
    case PermissionRecoveryPresentation::applicationDrag:
        if (fromCard)
            m_relaunch.advisor().noteOpenedFromCard(permission);
        else
            m_relaunch.advisor().noteSettingsOpened(permission);
        showsDragCard = true;
        break;
    case PermissionRecoveryPresentation::enableSwitch:
        m_assistant.presentEnableSwitch(permission);
        break;
    case PermissionRecoveryPresentation::nativePrompt:
    case PermissionRecoveryPresentation::none:
        break;
    }
    PermissionCoordinator& coordinator = m_permissions;
    co_await coordinator.request(permission);
    if (!self)
        co_return;
    shellRefresh();
    if (!self || core::isGranted(m_permissions.state(permission)) || !showsDragCard)
        co_return;
    support::Scheduler& scheduler = m_scheduler;
    co_await scheduler.sleep(dragCardDelay);
    if (!self)
        co_return;
    if (!wasRunning || m_isRunning) {
        m_permissions.refresh();
        if (!core::isGranted(m_permissions.state(permission)) && PermissionRelaunchAdvisor::isTracked(permission))
            m_assistant.presentApplicationDrag(permission);
    }
}

void PermissionSetupFlow::capabilityTurnedOff(Capability capability)
{
    if (m_isRunning && m_capability == capability)
        stop();
    const std::optional<Presentation> shown = m_assistant.presentation();
    if (!shown)
        return;
    const bool offerOfIt = shown->kind == Presentation::Kind::dictationSetup && capability == Capability::dictation;
    const bool followUpOfIt = shown->kind == Presentation::Kind::systemSettingsFollowUp && m_followUpRun
        && *m_followUpRun == std::optional<Capability>(capability);
    if (offerOfIt || followUpOfIt)
        m_assistant.close();
}

} // namespace vl::permissions
