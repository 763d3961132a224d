#pragma once

// Desktop-wide hot keys: a key code and binding modifiers registered under an identifier that
// the caller chooses; the handlers learn the identifier when the combination is pressed and
// released while any application is in front. Handlers run on the main thread from the event
// loop, never from inside registerHotKey or unregisterHotKey.
#include "platform/input/input_modifiers.h"

#include <cstdint>
#include <functional>

namespace vl::platform {

class GlobalHotKeys {
public:
    using Handler = std::function<void(quint32 identifier)>;

    virtual ~GlobalHotKeys() = default;

    // Takes the combination (keyCode a macOS virtual key code, modifiers a binding mask: only the
    // command, shift, option and control bits count). True when it is registered now; false when
    // the desktop refuses it (another client holds it, the key does not exist) or no desktop-wide
    // hot keys are available. An identifier registered already is replaced.
    virtual bool registerHotKey(quint32 identifier, quint32 keyCode, quint32 modifiers) = 0;
    // Gives the identifier's combination back; nothing when it is not registered.
    virtual void unregisterHotKey(quint32 identifier) = 0;

    void setPressedHandler(Handler handler) { m_pressed = std::move(handler); }
    void setReleasedHandler(Handler handler) { m_released = std::move(handler); }

protected:
    // For implementations: deliver a press or release of a registered identifier.
    void notifyPressed(quint32 identifier) const
    {
        if (m_pressed)
            m_pressed(identifier);
    }
    void notifyReleased(quint32 identifier) const
    {
        if (m_released)
            m_released(identifier);
    }

private:
    Handler m_pressed;
    Handler m_released;
};

} // namespace vl::platform
