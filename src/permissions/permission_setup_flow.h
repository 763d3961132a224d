#pragma once

// The step-by-step permission set-up run, of one capability or of every enabled capability: it
// picks the first missing permission in case order, asks for it through the coordinator, shows
// the matching card in the assistant panel, polls once per poll interval until the permission
// reads as granted, and moves on until nothing is missing.
//
// A run ends when nothing is missing, when its capability is no longer enabled, when the user
// refuses a system prompt, after its 600th poll, on stop(), and when its capability is turned off.
// recover() also runs outside a run (settings pages, the paste offer): then it still asks, notes
// the relaunch advisor and shows cards, but advance() does nothing.
//
// Deferred work (polls, recovers started by advance, the pause before the drag card) holds the
// flow through a QPointer, so destroying the flow ends it.
//
// Main thread only.
#include "core/capability.h"
#include "core/mac_permission.h"
#include "core/permission_model.h"
#include "core/permission_setup_hosting.h"
#include "support/scheduler.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>
#include <set>
#include <vector>

namespace vl::foundation {
class ShellPreferences;
}

namespace vl::permissions {

class PermissionCoordinator;
class PermissionRelaunchPrompt;
class PermissionSetupFlowAssistant;
class PermissionSetupShell;

class PermissionSetupFlow final : public QObject, public core::PermissionSetupHosting {
    Q_OBJECT

public:
    // Polls per run before it ends by itself (ten minutes at one poll a second).
    static constexpr int maximumPolls = 600;
    // The pause between opening an accessibility or input monitoring page and showing the card.
    static constexpr std::chrono::milliseconds dragCardDelay{450};

    // Everything passed by reference must outlive the flow. The shell is installed later.
    PermissionSetupFlow(PermissionCoordinator& permissions, PermissionRelaunchPrompt& relaunch,
                        const foundation::ShellPreferences& preferences, PermissionSetupFlowAssistant& assistant,
                        support::Scheduler& scheduler,
                        std::chrono::milliseconds pollInterval = std::chrono::seconds(1), QObject* parent = nullptr);
    ~PermissionSetupFlow() override;

    // Installs the application model. When the shell is also a QObject it is held weakly, so a
    // shell that goes away leaves the flow without one; otherwise it must outlive the flow or be
    // replaced by none first.
    void setShell(PermissionSetupShell* shell);
    PermissionSetupShell* shell() const;
    PermissionSetupFlowAssistant& assistant() const { return m_assistant; }

    // ---- core::PermissionSetupHosting -------------------------------------------------------------
    bool isRunning() const override { return m_isRunning; }
    void refreshPermissions() override;
    std::vector<core::MacPermission> missingPermissions(core::Capability capability) const override;
    void offerCapabilitySetup(const std::vector<core::MacPermission>& missing) override;
    void recheckPresentedStep() override;

    // ---- the run ------------------------------------------------------------------------------
    // Starts (or restarts) a run for one capability, or for every stored enabled capability.
    void start(std::optional<core::Capability> capability = std::nullopt);
    void stop();
    // Moves a running run to its next step or ends it; called on every refresh.
    void advance();
    // One attempt to move a permission toward granted. `fromCard`: from the set-up card or a run
    // (true), or from a settings page (false).
    QCoro::Task<void> recover(core::MacPermission permission, bool fromCard);
    // recover(accessibility, true), started now; the paste offer's button.
    void recoverAccessibility();
    void capabilityTurnedOff(core::Capability capability);

    // The run's state, for views and tests.
    const std::vector<core::MacPermission>& steps() const { return m_steps; }
    std::optional<core::MacPermission> presentedStep() const { return m_presentedStep; }
    std::optional<core::PermissionRecoveryAction> presentedAction() const { return m_presentedAction; }
    // The capability of the run; none for a run of every enabled capability (or no run).
    std::optional<core::Capability> capability() const { return m_capability; }
    // Polls made by the current polling task.
    int pollCount() const { return m_pollCount; }
    bool isPolling() const { return m_monitor.isPending(); }

Q_SIGNALS:
    void isRunningChanged();
    void presentedStepChanged();

private:
    void setRunning(bool running);
    void startMonitor();
    void poll();
    // Shows the follow-up card for the first of `permissions` that was sent to settings; its
    // open-settings action restarts a run for `runCapability` (none: every enabled capability),
    // the capability whose set-up showed the card.
    bool offerFollowUp(const std::vector<core::MacPermission>& permissions,
                       std::optional<core::Capability> runCapability);
    // Runs recover(permission, true) on the next turn, as long as the flow exists (and, with
    // `onlyWhileRunning`, a run goes on).
    void startRecover(core::MacPermission permission, bool onlyWhileRunning);
    void setPresented(std::optional<core::MacPermission> step, std::optional<core::PermissionRecoveryAction> action);
    void shellRefresh();
    std::set<core::Capability> shellEnabledCapabilities() const;
    std::vector<core::MacPermission> requiredPermissions(const std::set<core::Capability>& capabilities) const;

    PermissionCoordinator& m_permissions;
    PermissionRelaunchPrompt& m_relaunch;
    const foundation::ShellPreferences& m_preferences;
    PermissionSetupFlowAssistant& m_assistant;
    support::Scheduler& m_scheduler;
    std::chrono::milliseconds m_pollInterval;
    PermissionSetupShell* m_shell = nullptr;
    QPointer<QObject> m_shellObject; // set when the shell is a QObject, to notice it going away

    std::vector<core::MacPermission> m_steps;
    std::optional<core::MacPermission> m_presentedStep;
    std::optional<core::PermissionRecoveryAction> m_presentedAction;
    std::optional<core::Capability> m_capability;
    support::ScheduledCall m_monitor;
    quint64 m_monitorGeneration = 0; // changes whenever the polling task is replaced or cancelled
    int m_pollCount = 0;
    // The run that the follow-up card's "Open Settings…" restarts, while that card shows:
    // a capability, or none for every enabled capability.
    std::optional<std::optional<core::Capability>> m_followUpRun;
    bool m_isRunning = false;
};

} // namespace vl::permissions
