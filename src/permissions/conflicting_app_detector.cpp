#include "permissions/conflicting_app_detector.h"

#include "platform/workspace/workspace.h"
#include "support/main_thread.h"

#include <QPointer>

namespace vl::permissions {

ConflictDetector::ConflictDetector(RunningInstancesLookup running, CloseRequest requestClose,
                                   support::Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_running(std::move(running))
    , m_requestClose(std::move(requestClose))
    , m_scheduler(scheduler)
{
}

ConflictDetector::ConflictDetector(platform::Workspace& workspace, support::Scheduler& scheduler, QObject* parent)
    : ConflictDetector([&workspace](ReferenceApp app) { return runningInstances(workspace, app); },
                       [&workspace](platform::ProcessId pid) { return workspace.requestClose(pid); }, scheduler,
                       parent)
{
}

ConflictDetector::~ConflictDetector() = default;

QList<platform::RunningApplication> ConflictDetector::runningInstances(const platform::Workspace& workspace,
                                                                       ReferenceApp app)
{
    QList<platform::RunningApplication> found;
    QSet<platform::ProcessId> seen;
    const auto take = [&](const QList<platform::RunningApplication>& candidates) {
        for (const platform::RunningApplication& candidate : candidates) {
            if (!seen.contains(candidate.pid)) {
                seen.insert(candidate.pid);
                found.append(candidate);
            }
        }
    };
    for (const QString& id : desktopFileIds(app))
        take(workspace.runningApplicationsWithBundleIdentifier(id));
    for (const QString& name : executableNames(app))
        take(workspace.runningApplicationsWithExecutableName(name));
    return found;
}

void ConflictDetector::refresh()
{
    support::assertMainThread();
    QSet<QString> running;
    for (ReferenceApp app : allCasesOf(ReferenceApp{})) {
        if (!m_running(app).isEmpty())
            running.insert(toString(app));
    }
    if (running == m_runningBundleIdentifiers)
        return;
    m_runningBundleIdentifiers = running;
    Q_EMIT runningBundleIdentifiersChanged();
}

void ConflictDetector::quit(ReferenceApp app)
{
    support::assertMainThread();
    for (const platform::RunningApplication& instance : m_running(app))
        m_requestClose(instance.pid);
    QPointer<ConflictDetector> self(this);
    m_scheduler.schedule(quitRefreshDelay, [self] {
        if (self)
            self->refresh();
    });
}

} // namespace vl::permissions
