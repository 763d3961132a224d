#include "platform/panel/panel_window.h"

#include "platform/workspace/workspace.h"
#include "support/main_thread.h"

namespace vl::platform {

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
    if (!m_window->isVisible())
        m_front = readFront();
    const QRect frame = panelFrame(m_window->size(), m_system.availableGeometryAtPointer());
    m_window->move(frame.topLeft());
    m_system.activate(*m_window, userTime);
}

void PanelWindow::hide(bool restoreFocus)
{
    support::assertMainThread();
    if (!m_window || !m_window->isVisible())
        return;
    const auto active = m_workspace.activeWindow();
    const bool keyboardStillOurs = !active || active->pid == m_ownPid;
    m_window->hide();
    if (!restoreFocus || !keyboardStillOurs || !m_front)
        return;
    if (m_front->window)
        m_workspace.activateWindow(*m_front->window);
    else
        m_workspace.activate(m_front->pid);
}

} // namespace vl::platform
