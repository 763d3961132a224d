#pragma once

// Permission state held in memory: what tests and a desktop without the permission layer use.
// Every permission starts as required; recover() and restart() are recorded, not performed.
#include "settings/permission_state_providing.h"

#include <QHash>

#include <set>
#include <vector>

namespace vl::settings {

class SimulatedPermissionState : public PermissionStateProviding {
    Q_OBJECT

public:
    using PermissionStateProviding::PermissionStateProviding;

    core::PermissionAuthorizationState state(core::MacPermission permission) const override;
    bool waitsForRelaunch(core::MacPermission permission) const override;
    bool isRequestInFlight() const override { return m_inFlight; }
    void recover(core::MacPermission permission) override;
    void restart() override { ++m_restarts; }

    void setState(core::MacPermission permission, core::PermissionAuthorizationState state);
    void setWaitsForRelaunch(core::MacPermission permission, bool waits);
    void setRequestInFlight(bool inFlight);

    const std::vector<core::MacPermission>& recoveries() const { return m_recoveries; }
    int restarts() const { return m_restarts; }

private:
    QHash<core::MacPermission, core::PermissionAuthorizationState> m_states;
    std::set<core::MacPermission> m_relaunch;
    bool m_inFlight = false;
    std::vector<core::MacPermission> m_recoveries;
    int m_restarts = 0;
};

} // namespace vl::settings
