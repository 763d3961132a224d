#include "platform/panel/simulated_panel_window_system.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vl::platform {

void preparePanelFlags(QWidget& window)
{
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating, false);
}

QRect qtAvailableGeometryAtPointer()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void SimulatedPanelWindowSystem::prepare(QWidget& window)
{
    preparePanelFlags(window);
}

QRect SimulatedPanelWindowSystem::availableGeometryAtPointer() const
{
    return m_area ? *m_area : qtAvailableGeometryAtPointer();
}

void SimulatedPanelWindowSystem::activate(QWidget& window, std::optional<quint32> userTime)
{
    m_activations.append(userTime);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace vl::platform
