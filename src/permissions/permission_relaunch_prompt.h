#pragma once

// Accessibility and input monitoring switched on outside the program can stay invisible to the
// running process until it starts again. The relaunch prompt notices that situation, publishes
// the permissions that wait for a relaunch and the one the restart alert asks about, and performs
// the restart.
//
// A permission travels: settings opened from outside the set-up card → awaiting return → (user
// comes back, still not granted) → requiring relaunch, and the alert's permission when no alert
// is up. Whenever a refresh reads it as granted it leaves every list and its alert closes. The
// lists are not stored: a relaunch starts with them empty.
//
// Main thread only.
#include "core/capability_descriptor.h"
#include "core/mac_permission.h"
#include "permissions/permission_relaunch_advisor.h"
#include "permissions/permission_relaunch_plan.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vl::permissions {

class PermissionCoordinator;

// What the prompt needs of the application around it.
struct PermissionRelaunchSeams {
    // The critical operations running now (a dictation, a recording); a restart waits for none.
    std::function<QList<core::ApplicationCriticalOperation>()> activeCriticalOperations;
    // Shows a short notice to the user (the application's notch notices).
    std::function<void(const QString&)> showNotice;
    // The plan that starts this program again; by default PermissionRelaunchPlan::current().
    std::function<PermissionRelaunchPlan()> plan;
    // Starts the plan's child process; throws PermissionRelaunchError when it cannot. By default
    // PermissionRelaunchPlan::launch.
    std::function<void(const PermissionRelaunchPlan&)> launch;
    // Ends this process politely; by default QCoreApplication::quit.
    std::function<void()> terminate;
};

class PermissionRelaunchPrompt final : public QObject {
    Q_OBJECT

public:
    explicit PermissionRelaunchPrompt(PermissionRelaunchSeams seams, QObject* parent = nullptr);
    ~PermissionRelaunchPrompt() override;

    // Read and updated by the set-up flow; not observed.
    const PermissionRelaunchAdvisor& advisor() const { return m_advisor; }
    PermissionRelaunchAdvisor& advisor() { return m_advisor; }

    // The published copy of the advisor's list of the same name.
    const std::vector<core::MacPermission>& permissionsRequiringRelaunch() const
    {
        return m_permissionsRequiringRelaunch;
    }
    bool requiresRelaunch(core::MacPermission permission) const;

    // The permission the restart alert asks about; none means no alert. The alert's "Not Now"
    // sets it to none.
    std::optional<core::MacPermission> promptPermission() const { return m_promptPermission; }
    void setPromptPermission(std::optional<core::MacPermission> permission);

    // After every permission refresh: every granted permission leaves every list (and the alert,
    // when it asked about it); then the list is published.
    void permissionsChanged(const PermissionCoordinator& coordinator);
    // When the application becomes active again (after the refresh): what was opened from outside
    // the card and still reads as missing now requires a relaunch; the alert asks about the first
    // of them unless an alert is already up.
    void returnedFromSettings(const PermissionCoordinator& coordinator);

    // Restarts the program. While a critical operation runs it refuses and says so in a notice,
    // naming the operation; the caller's button stays available. A launch that fails is logged
    // under "permission-relaunch" and the program keeps running. Otherwise the alert closes and
    // the program quits; the child process starts the new instance once this one has exited.
    // True when the program is quitting for the relaunch.
    bool restart();

    // The notice of a refused restart: "Vellumet can’t restart now. " + the first operation's
    // quit reason, or "Vellumet can’t restart while a task is in progress." without one.
    static QString refusedRestartNotice(const QList<core::ApplicationCriticalOperation>& operations);

Q_SIGNALS:
    void permissionsRequiringRelaunchChanged();
    void promptPermissionChanged();

private:
    void publish();

    PermissionRelaunchSeams m_seams;
    PermissionRelaunchAdvisor m_advisor;
    std::vector<core::MacPermission> m_permissionsRequiringRelaunch;
    std::optional<core::MacPermission> m_promptPermission;
};

} // namespace vl::permissions
