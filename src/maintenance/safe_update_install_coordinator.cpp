#include "maintenance/safe_update_install_coordinator.h"

namespace vl::maintenance {

SafeUpdateInstallCoordinator::SafeUpdateInstallCoordinator(UpdateInstallationSafetyPolicy& policy)
    : m_policy(policy)
{
}

void SafeUpdateInstallCoordinator::report(const UpdateStatus& status)
{
    if (onStatusChange)
        onStatusChange(status);
}

UpdateStatus SafeUpdateInstallCoordinator::heldStatus(const QString& version) const
{
    if (isActive())
        return UpdateStatus::deferred(version, m_policy.holderName());
    return UpdateStatus::withVersion(UpdateStatus::Kind::readyToRestart, version);
}

void SafeUpdateInstallCoordinator::downloaded(const QString& version)
{
    m_version = version;
    report(UpdateStatus::withVersion(UpdateStatus::Kind::downloaded, version));
}

void SafeUpdateInstallCoordinator::holdImmediateInstall(const QString& version, std::function<void()> handler)
{
    m_version = version;
    m_immediateInstall = std::move(handler);
    report(heldStatus(version));
}

bool SafeUpdateInstallCoordinator::postponeRelaunch(const QString& version, std::function<void()> handler)
{
    if (!isActive())
        return false;
    m_version = version;
    m_postponedRelaunch = std::move(handler);
    report(UpdateStatus::deferred(version, m_policy.holderName()));
    return true;
}

bool SafeUpdateInstallCoordinator::installNow()
{
    if (!m_immediateInstall)
        return false;
    if (!isActive()) {
        const auto handler = m_immediateInstall; // stays stored
        handler();
        return true;
    }
    if (m_version)
        report(UpdateStatus::deferred(*m_version, m_policy.holderName()));
    return false;
}

void SafeUpdateInstallCoordinator::criticalOperationsChanged()
{
    if (!m_version)
        return;
    if (!isActive() && m_postponedRelaunch) {
        const auto handler = std::move(m_postponedRelaunch);
        m_postponedRelaunch = nullptr;
        handler();
        return;
    }
    if (m_immediateInstall || m_postponedRelaunch)
        report(heldStatus(*m_version));
}

void SafeUpdateInstallCoordinator::reset()
{
    m_immediateInstall = nullptr;
    m_postponedRelaunch = nullptr;
    m_version.reset();
}

} // namespace vl::maintenance
