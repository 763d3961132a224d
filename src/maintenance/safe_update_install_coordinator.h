#pragma once

// Keeps the installation and relaunch handlers of a downloaded update and runs them only while no
// critical operation is active; every change is reported as an UpdateStatus. Main thread only.
#include "maintenance/update_status.h"

#include <functional>
#include <optional>

namespace vl::maintenance {

class SafeUpdateInstallCoordinator {
public:
    explicit SafeUpdateInstallCoordinator(UpdateInstallationSafetyPolicy& policy);

    void downloaded(const QString& version);
    void holdImmediateInstall(const QString& version, std::function<void()> handler);
    // True: the relaunch is held back until the critical operations end.
    bool postponeRelaunch(const QString& version, std::function<void()> handler);
    // True: the immediate-install handler ran.
    bool installNow();
    void criticalOperationsChanged();
    void reset();

    bool holdsImmediateInstall() const { return static_cast<bool>(m_immediateInstall); }
    bool holdsPostponedRelaunch() const { return static_cast<bool>(m_postponedRelaunch); }
    const std::optional<QString>& version() const { return m_version; }

    std::function<void(const UpdateStatus&)> onStatusChange;

private:
    bool isActive() const { return !m_policy.activeCriticalOperations.isEmpty(); }
    void report(const UpdateStatus& status);
    UpdateStatus heldStatus(const QString& version) const;

    UpdateInstallationSafetyPolicy& m_policy;
    std::function<void()> m_immediateInstall;
    std::function<void()> m_postponedRelaunch;
    std::optional<QString> m_version;
};

} // namespace vl::maintenance
