#include "platform/workspace/workspace.h"

namespace vl::platform {

Workspace::~Workspace() = default;

bool Workspace::requestClose(ProcessId)
{
    return false;
}

std::optional<RunningApplication> Workspace::runningApplication(ProcessId pid) const
{
    if (pid <= 0)
        return std::nullopt;
    for (const RunningApplication& application : runningApplications()) {
        if (application.pid == pid)
            return application;
    }
    return std::nullopt;
}

QList<RunningApplication> Workspace::runningApplicationsWithBundleIdentifier(const QString& bundleIdentifier) const
{
    QList<RunningApplication> found;
    if (bundleIdentifier.isEmpty())
        return found;
    for (const RunningApplication& application : runningApplications()) {
        if (application.bundleIdentifier == bundleIdentifier)
            found.append(application);
    }
    return found;
}

QList<RunningApplication> Workspace::runningApplicationsWithExecutableName(const QString& executableName) const
{
    QList<RunningApplication> found;
    if (executableName.isEmpty())
        return found;
    for (const RunningApplication& application : runningApplications()) {
        if (application.executableName == executableName)
            found.append(application);
    }
    return found;
}

} // namespace vl::platform
