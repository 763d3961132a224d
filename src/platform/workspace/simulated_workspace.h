#pragma once

// A workspace that tests (and runs without a desktop) drive by hand. It behaves like a simple
// window manager that obeys every request: a new window opens in front and takes the focus,
// activation raises the application's front-most window at once, and when the active window goes
// away the next window in the stack becomes active.
#include "platform/workspace/workspace.h"

#include <QSet>

namespace vl::platform {

class SimulatedWorkspace final : public Workspace {
    Q_OBJECT
public:
    using Workspace::Workspace;

    std::optional<RunningApplication> frontmostApplication() const override;
    std::optional<WorkspaceWindow> activeWindow() const override;
    QList<RunningApplication> runningApplications() const override;
    QList<WorkspaceWindow> windows() const override { return m_windows; }
    bool activate(ProcessId pid) override;
    bool activateWindow(WindowId id) override;
    // Obeyed unless the application ignores close requests: its windows close and it ends.
    bool requestClose(ProcessId pid) override;

    // ---- driving --------------------------------------------------------------------------
    // Starts an application (without windows). Precondition: a positive pid not yet running.
    // Its windowClass/windowInstance stand for it while it has no window; with windows, the
    // front-most window's class is reported.
    void launch(const RunningApplication& application);
    // Ends an application and closes its windows.
    void quit(ProcessId pid);
    // Opens a window of a running application, in front and active (takeFocus) or at the back of
    // the stack. Precondition: the owner runs and the id is new and not 0.
    void openWindow(const WorkspaceWindow& window, bool takeFocus = true);
    void closeWindow(WindowId id);
    // The user clicks elsewhere: no window is active.
    void clearFocus();

    // The application keeps running (a document with unsaved changes, a refusal) when asked to
    // close its windows.
    void setIgnoresCloseRequests(ProcessId pid, bool ignores);
    // Every requestClose() call that reached a window, in order.
    QList<ProcessId> closeRequests() const { return m_closeRequests; }

    // Every activate()/activateWindow() call that was obeyed, in order.
    QList<ProcessId> activatedApplications() const { return m_activatedApplications; }
    QList<WindowId> activatedWindows() const { return m_activatedWindows; }

private:
    struct Observed {
        std::optional<ProcessId> frontPid;
        std::optional<WindowId> activeId;
        QSet<ProcessId> pids;
    };
    Observed observe() const;
    void announceChanges(const Observed& before);
    RunningApplication describe(const RunningApplication& application) const;
    void raise(qsizetype index);

    QList<RunningApplication> m_applications; // launch order
    QList<WorkspaceWindow> m_windows;         // front to back
    std::optional<WindowId> m_activeWindow;
    QList<ProcessId> m_activatedApplications;
    QList<WindowId> m_activatedWindows;
    QList<ProcessId> m_closeRequests;
    QSet<ProcessId> m_ignoresCloseRequests;
};

} // namespace vl::platform
