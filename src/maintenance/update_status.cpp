#include "maintenance/update_status.h"

#include "core/capability_catalog.h"

namespace vl::maintenance {

bool UpdateStatus::announcesUpdate() const
{
    switch (kind) {
    case Kind::available:
    case Kind::downloading:
    case Kind::downloaded:
    case Kind::readyToRestart:
    case Kind::deferred:
        return true;
    default:
        return false;
    }
}

QString UpdateStatus::line() const
{
    switch (kind) {
    case Kind::unavailable:
    case Kind::failed:
        return text;
    case Kind::available:
        return QStringLiteral("Version ") + text + QStringLiteral(" is available");
    case Kind::downloading:
        return QStringLiteral("Downloading version ") + text + QStringLiteral("…");
    case Kind::downloaded:
        return QStringLiteral("Version ") + text + QStringLiteral(" is downloaded and being prepared");
    case Kind::readyToRestart:
        return QStringLiteral("Version ") + text + QStringLiteral(" is ready to install");
    case Kind::deferred:
        return QStringLiteral("Version ") + text + QStringLiteral(" will install when ")
            + (holder.isEmpty() ? QStringLiteral("Vellumet") : holder) + QStringLiteral(" is idle");
    case Kind::idle:
        return QStringLiteral("Ready");
    case Kind::checking:
        return QStringLiteral("Checking…");
    case Kind::current:
        return QStringLiteral("Vellumet is up to date");
    }
    return text;
}

QString UpdateSnapshot::statusText() const
{
    if (status.announcesUpdate())
        return status.line();
    if (knownUpdate)
        return QStringLiteral("Version ") + *knownUpdate + QStringLiteral(" is available");
    return status.line();
}

void UpdateSnapshot::apply(const UpdateStatus& next)
{
    status = next;
    if (next.announcesUpdate())
        knownUpdate = next.text;
    else if (next.kind != UpdateStatus::Kind::failed && next.kind != UpdateStatus::Kind::checking)
        knownUpdate.reset();
}

DisabledUpdateController::DisabledUpdateController(QString reason)
    : m_reason(std::move(reason))
{
}

UpdateSnapshot DisabledUpdateController::snapshot() const
{
    return UpdateSnapshot{UpdateStatus::unavailable(m_reason), false, false, std::nullopt, false};
}

UpdateInstallationSafetyPolicy& UpdateInstallationSafetyPolicy::shared()
{
    static UpdateInstallationSafetyPolicy* const instance = new UpdateInstallationSafetyPolicy();
    return *instance;
}

QStringList UpdateInstallationSafetyPolicy::activeQuitReasons() const
{
    QStringList reasons;
    for (const auto& descriptor : core::CapabilityCatalog::all()) {
        for (const auto& operation : descriptor.criticalOperations) {
            if (operation.quitReason && activeCriticalOperations.contains(operation))
                reasons.append(*operation.quitReason);
        }
    }
    return reasons;
}

QString UpdateInstallationSafetyPolicy::holderName() const
{
    if (activeCriticalOperations.isEmpty())
        return QStringLiteral("Vellumet");
    for (const auto& descriptor : core::CapabilityCatalog::all()) {
        for (const auto& operation : descriptor.criticalOperations) {
            if (activeCriticalOperations.contains(operation))
                return descriptor.title;
        }
    }
    return QStringLiteral("Vellumet");
}

} // namespace vl::maintenance
