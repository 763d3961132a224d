#pragma once

// Finds out which of the known overlapping applications run, at the moments it is asked to, and
// publishes their bundle identifiers as an observable set; it can also ask a running one to quit.
// It does not watch launches and exits: between refreshes the set keeps its last value. Nothing
// is read until somebody asks (a refresh, or the first look at the set, which reads quietly), since
// on a desktop each look walks the window list and the process table.
//
// Quitting is polite only: the application is asked to close its windows, which it may refuse or
// delay; it is never sent a signal.
//
// Main thread only.
#include "permissions/conflicting_app.h"
#include "platform/workspace/running_application.h"
#include "support/scheduler.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace vl::platform {
class Workspace;
}

namespace vl::permissions {

// The running instances of one application.
using RunningInstancesLookup = std::function<QList<platform::RunningApplication>(ReferenceApp)>;
// Asks one process to close its windows; false when it has none the desktop can ask.
using CloseRequest = std::function<bool(platform::ProcessId)>;

class ConflictDetector final : public QObject {
    Q_OBJECT

public:
    // The refresh that follows a quit request.
    static constexpr std::chrono::milliseconds quitRefreshDelay{400};

    // Reads nothing until asked.
    ConflictDetector(RunningInstancesLookup running, CloseRequest requestClose, support::Scheduler& scheduler,
                     QObject* parent = nullptr);
    // Over a workspace, which must outlive the detector: instances found by desktop-file id or
    // executable name, closed through the workspace's close request.
    ConflictDetector(platform::Workspace& workspace, support::Scheduler& scheduler, QObject* parent = nullptr);
    ~ConflictDetector() override;

    // Every instance of the application, found by any of its desktop-file ids or executable
    // names, each process once.
    static QList<platform::RunningApplication> runningInstances(const platform::Workspace& workspace,
                                                                ReferenceApp app);
    // The same among the given running applications.
    static QList<platform::RunningApplication> runningInstances(const QList<platform::RunningApplication>& running,
                                                                ReferenceApp app);

    // The set of the last refresh; the first look before any refresh reads it (without notifying).
    const QSet<QString>& runningBundleIdentifiers() const;
    bool isRunning(ReferenceApp app) const { return runningBundleIdentifiers().contains(toString(app)); }

    // Re-reads which applications run; notifies only when the set changed.
    void refresh();
    // Asks every running instance to close its windows, then refreshes 0.4 second later.
    void quit(ReferenceApp app);

Q_SIGNALS:
    void runningBundleIdentifiersChanged();

private:
    RunningInstancesLookup m_running;
    // Over a workspace: one look at the running applications serves every application of a
    // refresh, since on a desktop each look walks the window list and the process table.
    std::function<QList<platform::RunningApplication>()> m_takeSnapshot;
    mutable std::optional<QList<platform::RunningApplication>> m_snapshot;
    CloseRequest m_requestClose;
    support::Scheduler& m_scheduler;
    QSet<QString> read() const;

    // Read on the first look, which may come through a const reference.
    mutable QSet<QString> m_runningBundleIdentifiers;
    mutable bool m_wasRead = false;
};

} // namespace vl::permissions
