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
    : ConflictDetector(
          [this, &workspace](ReferenceApp app) {
              return m_snapshot ? runningInstances(*m_snapshot, app) : runningInstances(workspace, app);
          },
          [&workspace](platform::ProcessId pid) { return workspace.requestClose(pid); }, scheduler, parent)
{
    m_takeSnapshot = [&workspace] { return workspace.runningApplications(); };
}

ConflictDetector::~ConflictDetector() = default;

QList<platform::RunningApplication> ConflictDetector::runningInstances(const platform::Workspace& workspace,
                                                                       ReferenceApp app)
{
    return runningInstances(workspace.runningApplications(), app);
}

QList<platform::RunningApplication> ConflictDetector::runningInstances(
    const QList<platform::RunningApplication>& running, ReferenceApp app)
{
    const QStringList ids = desktopFileIds(app);
    const QStringList names = executableNames(app);
    QList<platform::RunningApplication> found;
    QSet<platform::ProcessId> seen;
    for (const platform::RunningApplication& candidate : running) {
        const bool matches = (!candidate.bundleIdentifier.isEmpty() && ids.contains(candidate.bundleIdentifier))
            || (!candidate.executableName.isEmpty() && names.contains(candidate.executableName));
        if (matches && !seen.contains(candidate.pid)) {
            seen.insert(candidate.pid);
            found.append(candidate);
        }
    }
    return found;
}

QSet<QString> ConflictDetector::read() const
{
    support::assertMainThread();
    m_wasRead = true;
    QSet<QString> running;
    if (m_takeSnapshot)
        m_snapshot = m_takeSnapshot();
    for (ReferenceApp app : allCasesOf(ReferenceApp{})) {
        if (!m_running(app).isEmpty())
            running.insert(toString(app));
    }
    m_snapshot.reset();
    return running;
}

const QSet<QString>& ConflictDetector::runningBundleIdentifiers() const
{
    // The first look: what runs now is the set's first value, not a change.
    if (!m_wasRead)
        m_runningBundleIdentifiers = read();
    return m_runningBundleIdentifiers;
}

void ConflictDetector::refresh()
{
    const QSet<QString> running = read();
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
