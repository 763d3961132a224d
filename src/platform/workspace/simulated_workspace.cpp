#include "platform/workspace/simulated_workspace.h"

#include <algorithm>

#include "support/precondition.h"

namespace vl::platform {

RunningApplication SimulatedWorkspace::describe(const RunningApplication& application) const
{
    RunningApplication described = application;
    for (const WorkspaceWindow& window : m_windows) {
        if (window.pid == application.pid) {
            described.windowClass = window.windowClass;
            described.windowInstance = window.windowInstance;
            break;
        }
    }
    return described;
}

std::optional<WorkspaceWindow> SimulatedWorkspace::activeWindow() const
{
    if (!m_activeWindow)
        return std::nullopt;
    for (const WorkspaceWindow& window : m_windows) {
        if (window.id == *m_activeWindow)
            return window;
    }
    return std::nullopt;
}

std::optional<RunningApplication> SimulatedWorkspace::frontmostApplication() const
{
    const auto window = activeWindow();
    if (!window)
        return std::nullopt;
    for (const RunningApplication& application : m_applications) {
        if (application.pid == window->pid)
            return describe(application);
    }
    return std::nullopt;
}

QList<RunningApplication> SimulatedWorkspace::runningApplications() const
{
    // Front to back: applications by their front-most window, then those without windows in
    // launch order.
    QList<RunningApplication> ordered;
    QSet<ProcessId> seen;
    for (const WorkspaceWindow& window : m_windows) {
        if (seen.contains(window.pid))
            continue;
        seen.insert(window.pid);
        for (const RunningApplication& application : m_applications) {
            if (application.pid == window.pid)
                ordered.append(describe(application));
        }
    }
    for (const RunningApplication& application : m_applications) {
        if (!seen.contains(application.pid))
            ordered.append(application);
    }
    return ordered;
}

bool SimulatedWorkspace::activate(ProcessId pid)
{
    for (qsizetype i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i].pid == pid) {
            const Observed before = observe();
            m_activatedApplications.append(pid);
            raise(i);
            announceChanges(before);
            return true;
        }
    }
    return false;
}

bool SimulatedWorkspace::activateWindow(WindowId id)
{
    for (qsizetype i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i].id == id) {
            const Observed before = observe();
            m_activatedWindows.append(id);
            raise(i);
            announceChanges(before);
            return true;
        }
    }
    return false;
}

void SimulatedWorkspace::launch(const RunningApplication& application)
{
    VL_PRECONDITION(application.pid > 0, "a simulated application needs a positive process identifier");
    for (const RunningApplication& running : m_applications)
        VL_PRECONDITION(running.pid != application.pid, "a simulated application is launched twice");
    const Observed before = observe();
    m_applications.append(application);
    announceChanges(before);
}

bool SimulatedWorkspace::requestClose(ProcessId pid)
{
    const bool hasWindow
        = std::any_of(m_windows.cbegin(), m_windows.cend(), [pid](const WorkspaceWindow& w) { return w.pid == pid; });
    if (pid <= 0 || !hasWindow)
        return false;
    m_closeRequests.append(pid);
    if (!m_ignoresCloseRequests.contains(pid))
        quit(pid);
    return true;
}

void SimulatedWorkspace::setIgnoresCloseRequests(ProcessId pid, bool ignores)
{
    if (ignores)
        m_ignoresCloseRequests.insert(pid);
    else
        m_ignoresCloseRequests.remove(pid);
}

void SimulatedWorkspace::quit(ProcessId pid)
{
    const Observed before = observe();
    const bool ownedActive = activeWindow() && activeWindow()->pid == pid;
    m_applications.removeIf([pid](const RunningApplication& application) { return application.pid == pid; });
    m_windows.removeIf([pid](const WorkspaceWindow& window) { return window.pid == pid; });
    if (ownedActive)
        m_activeWindow = m_windows.isEmpty() ? std::nullopt : std::optional<WindowId>(m_windows.first().id);
    announceChanges(before);
}

void SimulatedWorkspace::openWindow(const WorkspaceWindow& window, bool takeFocus)
{
    VL_PRECONDITION(window.id != 0, "a simulated window needs an identifier");
    bool ownerRuns = false;
    for (const RunningApplication& application : m_applications)
        ownerRuns = ownerRuns || application.pid == window.pid;
    VL_PRECONDITION(ownerRuns, "a simulated window belongs to a running application");
    for (const WorkspaceWindow& open : m_windows)
        VL_PRECONDITION(open.id != window.id, "a simulated window is opened twice");

    const Observed before = observe();
    if (takeFocus) {
        m_windows.prepend(window);
        m_activeWindow = window.id;
    } else {
        m_windows.append(window);
    }
    announceChanges(before);
}

void SimulatedWorkspace::closeWindow(WindowId id)
{
    const Observed before = observe();
    const bool wasActive = m_activeWindow == id;
    m_windows.removeIf([id](const WorkspaceWindow& window) { return window.id == id; });
    if (wasActive)
        m_activeWindow = m_windows.isEmpty() ? std::nullopt : std::optional<WindowId>(m_windows.first().id);
    announceChanges(before);
}

void SimulatedWorkspace::clearFocus()
{
    const Observed before = observe();
    m_activeWindow.reset();
    announceChanges(before);
}

void SimulatedWorkspace::raise(qsizetype index)
{
    const WorkspaceWindow window = m_windows.takeAt(index);
    m_windows.prepend(window);
    m_activeWindow = window.id;
}

SimulatedWorkspace::Observed SimulatedWorkspace::observe() const
{
    Observed observed;
    if (const auto front = frontmostApplication())
        observed.frontPid = front->pid;
    observed.activeId = m_activeWindow;
    for (const RunningApplication& application : m_applications)
        observed.pids.insert(application.pid);
    return observed;
}

void SimulatedWorkspace::announceChanges(const Observed& before)
{
    const Observed after = observe();
    if (after.pids != before.pids)
        Q_EMIT runningApplicationsChanged();
    if (after.activeId != before.activeId)
        Q_EMIT activeWindowChanged();
    if (after.frontPid != before.frontPid)
        Q_EMIT frontmostApplicationChanged();
}

} // namespace vl::platform
