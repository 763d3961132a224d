#include "platform/input/linux/x11_input_monitor.h"

#include "platform/input/secure_input_state.h"

namespace vl::platform {

X11InputMonitor::X11InputMonitor(std::shared_ptr<X11RecordHub> hub, SecureInputState* secureInput)
    : m_hub(std::move(hub))
    , m_secureInput(secureInput)
{
}

X11InputMonitor::~X11InputMonitor()
{
    stop();
}

bool X11InputMonitor::start()
{
    return m_hub->subscribe(this);
}

void X11InputMonitor::stop()
{
    if (m_hub->isSubscribed(this))
        m_hub->unsubscribe(this);
}

bool X11InputMonitor::isRunning() const
{
    return m_hub->isSubscribed(this);
}

SystemInputTimes X11InputMonitor::systemInputTimes() const
{
    return m_hub->systemInputTimes();
}

void X11InputMonitor::recordedKey(const KeyEvent& event)
{
    KeyEvent delivered = event;
    if (m_secureInput && m_secureInput->isEnabled())
        markSecureInput(delivered);
    deliverKey(delivered);
}

void X11InputMonitor::recordedPointer(const PointerEvent& event)
{
    deliverPointer(event);
}

void X11InputMonitor::recordingLost()
{
    deliverInterruption();
}

} // namespace vl::platform
