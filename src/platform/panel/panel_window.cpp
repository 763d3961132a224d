#include "platform/panel/panel_window.h"

#include "platform/workspace/workspace.h"
#include "support/log.h"
#include "support/main_thread.h"

namespace vl::platform {

namespace {

const support::Log& panelWindowLog()
{
    static const support::Log log(QStringLiteral("panel"));
    return log;
}

QString panelWindowText(const std::optional<WorkspaceWindow>& window)
{
    return window ? QStringLiteral("0x%1/%2").arg(window->id, 0, 16).arg(window->pid) : QStringLiteral("none");
}

} // namespace

PanelWindow::PanelWindow(Workspace& workspace, PanelWindowSystem& system, ProcessId ownPid, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_system(system)
    , m_ownPid(ownPid)
{
}

void PanelWindow::setWindow(QWidget* window)
{
    support::assertMainThread();
    m_window = window;
    if (window)
        m_system.prepare(*window);
}

bool PanelWindow::isVisible() const
{
    return m_window && m_window->isVisible();
}

std::optional<PanelFront> PanelWindow::readFront() const
{
    if (const auto active = m_workspace.activeWindow())
        return PanelFront{active->pid, active->id, active->pid == m_ownPid};
    if (const auto application = m_workspace.frontmostApplication())
        return PanelFront{application->pid, std::nullopt, application->pid == m_ownPid};
    return std::nullopt;
}

void PanelWindow::show(std::optional<quint32> userTime)
{
    support::assertMainThread();
    if (!m_window)
        return;
    // Shown again (another tab): the panel itself is in front now, keep what was before it.
    if (!m_window->isVisible()) {
        m_front = readFront();
        // The window manager can go on naming the panel, hidden since, as the active window until
        // another window takes the keyboard: that is no window to give the keyboard back to (asked
        // for as the panel hides, it would go to a window that is going away, or come back).
        if (m_front && m_front->window && *m_front->window == WindowId(m_window->winId()))
            m_front.reset();
    }
    panelWindowLog().debug(QStringLiteral("panel show mapped=%1 front=%2 active=%3 time=%4")
                               .arg(m_window->isVisible())
                               .arg(m_front && m_front->window ? QString::number(*m_front->window, 16) : QStringLiteral("none"))
                               .arg(panelWindowText(m_workspace.activeWindow()))
                               .arg(userTime ? QString::number(*userTime) : QStringLiteral("none")));
    const QRect frame = panelFrame(m_window->size(), m_system.availableGeometryAtPointer());
    m_window->move(frame.topLeft());
    m_system.activate(*m_window, userTime);
}

bool PanelWindow::reclaimKeyboard()
{
    support::assertMainThread();
    if (!m_window || !m_window->isVisible())
        return false;
    const auto active = m_workspace.activeWindow();
    panelWindowLog().debug(QStringLiteral("panel keyboard gone active=%1").arg(panelWindowText(active)));
    if (active && active->pid != m_ownPid)
        return false;
    m_system.activate(*m_window, std::nullopt);
    return true;
}

bool PanelWindow::isActiveWindow() const
{
    support::assertMainThread();
    if (!m_window || !m_window->isVisible())
        return false;
    const auto active = m_workspace.activeWindow();
    return active && active->id == WindowId(m_window->winId());
}

void PanelWindow::hide(bool restoreFocus)
{
    support::assertMainThread();
    if (!m_window || !m_window->isVisible())
        return;
    const auto active = m_workspace.activeWindow();
    const bool keyboardStillOurs = !active || active->pid == m_ownPid;
    panelWindowLog().debug(QStringLiteral("panel hide restore=%1 active=%2 front=%3")
                               .arg(restoreFocus && keyboardStillOurs)
                               .arg(panelWindowText(active))
                               .arg(m_front && m_front->window ? QString::number(*m_front->window, 16) : QStringLiteral("none")));
    m_window->hide();
    if (!restoreFocus || !keyboardStillOurs || !m_front)
        return;
    if (m_front->window)
        m_workspace.activateWindow(*m_front->window);
    else
        m_workspace.activate(m_front->pid);
}

} // namespace vl::platform
