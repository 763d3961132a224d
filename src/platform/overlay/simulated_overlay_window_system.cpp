#include "platform/overlay/simulated_overlay_window_system.h"

#include <QWidget>

namespace vl::platform {

void SimulatedOverlayWindowSystem::prepare(QWidget& window)
{
    ++m_prepared;
    prepareOverlayFlags(window, m_compositor);
}

void SimulatedOverlayWindowSystem::orderFront(QWidget& window)
{
    m_orderedFront.append(&window);
    window.show();
    window.raise();
}

} // namespace vl::platform
