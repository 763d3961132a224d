#include "platform/panel/panel_outside_events.h"

#include "platform/input/input_monitor.h"
#include "platform/workspace/workspace.h"
#include "support/main_thread.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vl::platform {

PanelOutsideEvents::PanelOutsideEvents(InputMonitor* monitor, Workspace* workspace, ProcessId ownPid,
                                       OwnWindowTest isOwnWindowAt, QObject* parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_workspace(workspace)
    , m_ownPid(ownPid)
    , m_isOwnWindowAt(isOwnWindowAt ? std::move(isOwnWindowAt) : OwnWindowTest(&PanelOutsideEvents::ownWidgetAt))
{
}

PanelOutsideEvents::~PanelOutsideEvents()
{
    stop();
}

bool PanelOutsideEvents::ownWidgetAt(QPoint devicePosition)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        const QScreen* screen = widget->screen();
        const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
        const QPoint logical(qRound(devicePosition.x() / ratio), qRound(devicePosition.y() / ratio));
        // The frame Qt reports can be stale: it reads the window manager's frame when the window
        // moves and keeps it, and a manager that sizes its frame after placing the window in it
        // leaves Qt a frame of one pixel. The window's own area is always right.
        if (widget->geometry().contains(logical) || widget->frameGeometry().contains(logical))
            return true;
    }
    return false;
}

void PanelOutsideEvents::start()
{
    support::assertMainThread();
    if (m_watching)
        return;
    m_watching = true;
    if (m_monitor) {
        m_monitor->setPointerHandler([this](const PointerEvent& event) { pointer(event); });
        m_monitor->start();
    }
    if (m_workspace)
        m_frontConnection = connect(m_workspace, &Workspace::frontmostApplicationChanged, this,
                                    &PanelOutsideEvents::frontChanged);
}

void PanelOutsideEvents::stop()
{
    support::assertMainThread();
    if (!m_watching)
        return;
    m_watching = false;
    if (m_monitor) {
        m_monitor->stop();
        m_monitor->setPointerHandler({});
    }
    disconnect(m_frontConnection);
}

void PanelOutsideEvents::pointer(const PointerEvent& event)
{
    if (!m_watching || event.kind != PointerEventKind::down || event.button != PointerButton::left)
        return;
    if (m_isOwnWindowAt(event.position))
        return;
    Q_EMIT clickInAnotherApplication();
}

void PanelOutsideEvents::frontChanged()
{
    if (!m_watching || !m_workspace)
        return;
    // No active window at all (between two windows, or the last one closed) activates nobody, nor
    // does one that names no process: the program's own window, closed just before the panel
    // showed, can still be the active one when its change is read, and is gone by then. Losing
    // the keyboard is what closes the panel when the user really went elsewhere.
    const auto front = m_workspace->frontmostApplication();
    if (!front || front->pid <= 0 || front->pid == m_ownPid)
        return;
    Q_EMIT applicationActivated(front->pid);
}

} // namespace vl::platform
