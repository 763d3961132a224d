#include "platform/input/pointer_event_monitor.h"

namespace vl::platform {

PointerEventMonitor::PointerEventMonitor(InputBackend& backend, bool followsDrags)
    : m_backend(backend)
    , m_followsDrags(followsDrags)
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
    monitor->setReceivesDrags(m_followsDrags);
    // The desktop stopped delivering (the recording ended): listen again at once and tell the
    // owner, who abandons what it followed.
    monitor->setInterruptionHandler([this] {
        if (m_monitor && !m_monitor->isRunning())
            m_monitor->start();
        if (onTapRecovered())
            onTapRecovered()();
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
