#include "app/updates/update_snapshot.h"

#include "core/capability_catalog.h"
#include "platform/bundle_info.h"

#include <algorithm>
#include <vector>

namespace vl::app {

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
    case Kind::idle:
        return QStringLiteral("Updates have not been checked yet");
    case Kind::checking:
        return QStringLiteral("Checking for updates…");
    case Kind::available:
        return QStringLiteral("Version ") + text + QStringLiteral(" is available");
    case Kind::downloading:
        return QStringLiteral("Downloading version ") + text + QStringLiteral("…");
    case Kind::downloaded:
        return QStringLiteral("Version ") + text + QStringLiteral(" is downloaded");
    case Kind::readyToRestart:
        return QStringLiteral("Restart to update to version ") + text;
    case Kind::deferred:
        return QStringLiteral("Version ") + text + QStringLiteral(" installs when Vellumet is idle");
    case Kind::current:
        return QStringLiteral("Vellumet is up to date");
    }
    return text;
}

QString UpdateSnapshot::statusText() const
{
    if (knownUpdate)
        return QStringLiteral("Version ") + *knownUpdate + QStringLiteral(" is available");
    return status.line();
}

DisabledUpdateController::DisabledUpdateController(QString reason)
    : m_reason(std::move(reason))
{
}

UpdateSnapshot DisabledUpdateController::snapshot() const
{
    return UpdateSnapshot{UpdateStatus::unavailable(m_reason), false, false, std::nullopt};
}

std::shared_ptr<UpdateControlling> makeUpdater(const platform::BundleInfo& bundle)
{
    // The update engine that reads the feed is not part of this build yet; a bundle with a feed
    // is treated as one without, so the settings page tells the truth.
    (void)bundle.feedURL();
    return std::make_shared<DisabledUpdateController>(DisabledUpdateController::notConfiguredReason);
}

UpdateInstallationSafetyPolicy& UpdateInstallationSafetyPolicy::shared()
{
    static UpdateInstallationSafetyPolicy* const instance = new UpdateInstallationSafetyPolicy();
    return *instance;
}

QStringList UpdateInstallationSafetyPolicy::activeQuitReasons() const
{
    QStringList reasons;
    const auto add = [&](const core::ApplicationCriticalOperation& operation) {
        if (operation.quitReason && !reasons.contains(*operation.quitReason))
            reasons.append(*operation.quitReason);
    };
    QSet<core::ApplicationCriticalOperation> declared;
    for (const auto& descriptor : core::CapabilityCatalog::all()) {
        for (const auto& operation : descriptor.criticalOperations) {
            declared.insert(operation);
            if (activeCriticalOperations.contains(operation))
                add(operation);
        }
    }
    std::vector<core::ApplicationCriticalOperation> others;
    for (const auto& operation : activeCriticalOperations) {
        if (!declared.contains(operation))
            others.push_back(operation);
    }
    std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
        return a.id != b.id ? a.id < b.id : a.quitReason < b.quitReason;
    });
    for (const auto& operation : others)
        add(operation);
    return reasons;
}

} // namespace vl::app
