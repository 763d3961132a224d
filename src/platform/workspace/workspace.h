#pragma once

// The workspace: which application is in front, which applications run, and bringing one (or
// one of its windows) to the front. Backends: SimulatedWorkspace (tests, no desktop),
// InertWorkspace (Wayland, where a client cannot see or raise other applications' windows) and
// X11Workspace (EWMH, in vl_platform_linux).
//
// Lists are ordered front to back. An "application" is a process with at least one top-level
// window, plus (where the backend can tell) a process that was launched as a desktop application
// but shows no window, such as a tray utility.
//
// Main thread only; signals are emitted on the main thread.
#include "platform/workspace/running_application.h"
#include "platform/workspace/workspace_window.h"

#include <QList>
#include <QObject>

#include <optional>

namespace vl::platform {

class Workspace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Workspace() override;

    // The application that owns the active window, or none when no window is active.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    virtual std::optional<WorkspaceWindow> activeWindow() const = 0;
    virtual QList<RunningApplication> runningApplications() const = 0;
    virtual QList<WorkspaceWindow> windows() const = 0;

    // Asks for the application's front-most window to become the active window. False when no
    // running application has that process identifier, or it has no window to activate. The
    // switch itself is the window manager's and arrives later through the change signals.
    virtual bool activate(ProcessId pid) = 0;
    // The same for one window; false when the window is not listed.
    virtual bool activateWindow(WindowId id) = 0;
    // Asks the application to close its windows, as the window manager's close button would: it
    // may save, ask the user, refuse or take its time. Never a signal. False when no window of
    // that process is listed (nothing the desktop could ask); the default backend can ask none.
    virtual bool requestClose(ProcessId pid);

    // ---- lookups over runningApplications() -----------------------------------------------
    std::optional<RunningApplication> runningApplication(ProcessId pid) const;
    QList<RunningApplication> runningApplicationsWithBundleIdentifier(const QString& bundleIdentifier) const;
    QList<RunningApplication> runningApplicationsWithExecutableName(const QString& executableName) const;

Q_SIGNALS:
    // The front application is another one (or there is none, or there is one again).
    void frontmostApplicationChanged();
    // The active window changed, also between two windows of one application.
    void activeWindowChanged();
    // An application started or ended.
    void runningApplicationsChanged();
};

} // namespace vl::platform
