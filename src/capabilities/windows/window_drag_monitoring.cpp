#include "capabilities/windows/window_drag_monitoring.h"

#include <QTimer>

namespace vl::windows {

InputDragMonitor::InputDragMonitor(std::unique_ptr<platform::InputMonitor> monitor, QObject* parent)
    : QObject(parent)
    , m_monitor(std::move(monitor))
    , m_follow(new QTimer(this))
{
    m_follow->setInterval(followInterval);
    connect(m_follow, &QTimer::timeout, this, [this] {
        if (m_handler)
            m_handler(WindowDragEvent::dragged);
    });
}

InputDragMonitor::~InputDragMonitor()
{
    remove();
}

bool InputDragMonitor::install(Handler handler)
{
    if (!m_monitor)
        return false;
    m_handler = std::move(handler);
    m_monitor->setPointerHandler([this](const platform::PointerEvent& event) {
        if (event.button != platform::PointerButton::left || !m_handler)
            return;
        if (event.kind == platform::PointerEventKind::down) {
            m_handler(WindowDragEvent::down);
            m_follow->start();
        } else if (event.kind == platform::PointerEventKind::up) {
            m_follow->stop();
            m_handler(WindowDragEvent::up);
        }
    });
    if (!m_monitor->start()) {
        m_handler = {};
        return false;
    }
    return true;
}

void InputDragMonitor::remove()
{
    m_follow->stop();
    if (m_monitor) {
        m_monitor->stop();
        m_monitor->setPointerHandler({});
    }
    m_handler = {};
}

} // namespace vl::windows
