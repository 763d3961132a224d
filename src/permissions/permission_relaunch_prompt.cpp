#include "permissions/permission_relaunch_prompt.h"

#include "foundation/failure_log.h"
#include "permissions/permission_coordinator.h"
#include "support/main_thread.h"

#include <QCoreApplication>

#include <algorithm>

namespace vl::permissions {

using core::MacPermission;

namespace {

const foundation::FailureLog& failureLog()
{
    static const foundation::FailureLog log(QStringLiteral("permissions"));
    return log;
}

} // namespace

PermissionRelaunchPrompt::PermissionRelaunchPrompt(PermissionRelaunchSeams seams, QObject* parent)
    : QObject(parent)
    , m_seams(std::move(seams))
{
    if (!m_seams.plan)
        m_seams.plan = [] { return PermissionRelaunchPlan::current(); };
    if (!m_seams.launch)
        m_seams.launch = [](const PermissionRelaunchPlan& plan) { plan.launch(); };
    if (!m_seams.terminate)
        m_seams.terminate = [] { QCoreApplication::quit(); };
}

PermissionRelaunchPrompt::~PermissionRelaunchPrompt() = default;

bool PermissionRelaunchPrompt::requiresRelaunch(MacPermission permission) const
{
    return std::find(m_permissionsRequiringRelaunch.begin(), m_permissionsRequiringRelaunch.end(), permission)
        != m_permissionsRequiringRelaunch.end();
}

void PermissionRelaunchPrompt::setPromptPermission(std::optional<MacPermission> permission)
{
    if (m_promptPermission == permission)
        return;
    m_promptPermission = permission;
    Q_EMIT promptPermissionChanged();
}

void PermissionRelaunchPrompt::publish()
{
    if (m_permissionsRequiringRelaunch == m_advisor.permissionsRequiringRelaunch)
        return;
    m_permissionsRequiringRelaunch = m_advisor.permissionsRequiringRelaunch;
    Q_EMIT permissionsRequiringRelaunchChanged();
}

void PermissionRelaunchPrompt::permissionsChanged(const PermissionCoordinator& coordinator)
{
    support::assertMainThread();
    const auto contains = [](const auto& permissions, MacPermission permission) {
        return std::find(permissions.begin(), permissions.end(), permission) != permissions.end();
    };
    for (MacPermission permission : allCasesOf(MacPermission{})) {
        // Only a permission this prompt follows is looked at (a look may read it afresh).
        const bool followed = m_advisor.permissionsOpenedFromCard.contains(permission)
            || contains(m_advisor.permissionsAwaitingReturn, permission)
            || contains(m_advisor.permissionsRequiringRelaunch, permission) || m_promptPermission == permission;
        if (!followed || !core::isGranted(coordinator.state(permission)))
            continue;
        m_advisor.permissionsOpenedFromCard.erase(permission);
        std::erase(m_advisor.permissionsAwaitingReturn, permission);
        std::erase(m_advisor.permissionsRequiringRelaunch, permission);
        if (m_promptPermission == permission)
            setPromptPermission(std::nullopt);
    }
    publish();
}

void PermissionRelaunchPrompt::returnedFromSettings(const PermissionCoordinator& coordinator)
{
    support::assertMainThread();
    auto& requiring = m_advisor.permissionsRequiringRelaunch;
    for (MacPermission permission : m_advisor.permissionsAwaitingReturn) {
        if (core::isGranted(coordinator.state(permission)))
            std::erase(requiring, permission);
        else if (std::find(requiring.begin(), requiring.end(), permission) == requiring.end())
            requiring.push_back(permission);
    }
    m_advisor.permissionsAwaitingReturn.clear();
    publish();
    if (!m_promptPermission && !m_permissionsRequiringRelaunch.empty())
        setPromptPermission(m_permissionsRequiringRelaunch.front());
}

QString PermissionRelaunchPrompt::refusedRestartNotice(const QList<core::ApplicationCriticalOperation>& operations)
{
    for (const core::ApplicationCriticalOperation& operation : operations) {
        if (operation.quitReason && !operation.quitReason->isEmpty())
            return QStringLiteral("Vellumet can’t restart now. ") + *operation.quitReason;
    }
    return QStringLiteral("Vellumet can’t restart while a task is in progress.");
}

bool PermissionRelaunchPrompt::restart()
{
    support::assertMainThread();
    const QList<core::ApplicationCriticalOperation> running
        = m_seams.activeCriticalOperations ? m_seams.activeCriticalOperations() : QList<core::ApplicationCriticalOperation>{};
    if (!running.isEmpty()) {
        // Doing nothing here would leave the user pressing a button that seems broken.
        if (m_seams.showNotice)
            m_seams.showNotice(refusedRestartNotice(running));
        return false;
    }
    try {
        m_seams.launch(m_seams.plan());
    } catch (const std::exception& error) {
        failureLog().record(QStringLiteral("permission-relaunch"), error);
        return false;
    }
    setPromptPermission(std::nullopt);
    m_seams.terminate();
    return true;
}

} // namespace vl::permissions
