#include "platform/input/linux/x11_input_backend.h"

#include "platform/input/linux/x11_global_hot_keys.h"
#include "platform/input/linux/x11_input_monitor.h"
#include "platform/input/linux/x11_key_poster.h"
#include "platform/input/linux/x11_keyboard_hold.h"
#include "platform/input/secure_input_state.h"

namespace vl::platform {

X11InputBackend::X11InputBackend(const QString& display, const support::Clock& clock, SecureInputState* secureInput)
    : m_display(display)
    , m_clock(clock)
    , m_secureInput(secureInput)
    , m_ledger(clock)
    , m_recordHub(std::make_shared<X11RecordHub>(display, clock, m_ledger))
{
}

std::unique_ptr<GlobalHotKeys> X11InputBackend::createHotKeys()
{
    return std::make_unique<X11GlobalHotKeys>(m_display);
}

std::unique_ptr<InputMonitor> X11InputBackend::createMonitor()
{
    return std::make_unique<X11InputMonitor>(m_recordHub, m_secureInput.data());
}

std::unique_ptr<KeyPoster> X11InputBackend::createKeyPoster()
{
    return std::make_unique<X11KeyPoster>(m_display, m_ledger);
}

std::unique_ptr<KeyboardHold> X11InputBackend::createKeyboardHold()
{
    return std::make_unique<X11KeyboardHold>(m_display, m_recordHub);
}

} // namespace vl::platform
