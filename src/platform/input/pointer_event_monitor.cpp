#include "platform/input/pointer_event_monitor.h"

namespace vl::platform {

PointerEventMonitor::PointerEventMonitor(InputBackend& backend)
    : m_backend(backend)
{
}

PointerEventMonitor::~PointerEventMonitor()
{
    stop();
}

bool PointerEventMonitor::start()
{
    if (m_monitor && m_monitor->isRunning())
        return true;
    auto monitor = m_backend.createMonitor();
    if (!monitor)
        return false;
    monitor->setPointerHandler([this](const PointerEvent& event) {
        if (m_onSample)
            m_onSample(event);
    });
    if (!monitor->start())
        return false;
    m_monitor = std::move(monitor);
    return true;
}

void PointerEventMonitor::stop()
{
    if (!m_monitor)
        return;
    m_monitor->stop();
    m_monitor.reset();
}

bool PointerEventMonitor::isRunning() const
{
    return m_monitor && m_monitor->isRunning();
}

} // namespace vl::platform
