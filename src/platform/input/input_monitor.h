#pragma once

// A listen-only monitor of the key and pointer button events that reach every application. It
// never changes or swallows an event. Each listener owns its own monitor; handlers run on the main
// thread from the event loop.
//
// Events the program posted itself (KeyPoster) arrive with isSynthetic set. While the secure-input
// state is on, every key event has duringSecureInput set and keys that type text arrive redacted
// (no key code, no characters).
#include "platform/input/key_event.h"

#include <chrono>
#include <functional>
#include <optional>

namespace vl::platform {

// When the desktop last saw each kind of event, whether or not a handler has received it yet
// (on the monitor clock's elapsed() time base).
struct SystemInputTimes {
    std::optional<std::chrono::milliseconds> keyDown;
    std::optional<std::chrono::milliseconds> leftMouseDown;
    std::optional<std::chrono::milliseconds> rightMouseDown;

    friend bool operator==(const SystemInputTimes&, const SystemInputTimes&) = default;
};

class InputMonitor {
public:
    using KeyHandler = std::function<void(const KeyEvent&)>;
    using PointerHandler = std::function<void(const PointerEvent&)>;
    using InterruptionHandler = std::function<void()>;

    virtual ~InputMonitor() = default;

    // Starts listening; true when events will be delivered. False without a desktop to listen to
    // (no display, a Wayland session) or when the desktop refuses. Starting a running monitor
    // keeps it running and returns true.
    virtual bool start() = 0;
    // Stops listening; no handler runs after it returns. Also done on destruction.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // What the desktop has seen, also of events still on their way to the handlers.
    virtual SystemInputTimes systemInputTimes() const = 0;

    void setKeyHandler(KeyHandler handler) { m_keyHandler = std::move(handler); }
    void setPointerHandler(PointerHandler handler) { m_pointerHandler = std::move(handler); }
    // Whether the pointer handler also receives drags (moves with the left button held); off by
    // default.
    void setReceivesDrags(bool receives) { m_receivesDrags = receives; }
    // Told when events may have been lost (the desktop stopped delivering for a while, the
    // keyboard layout changed under the monitor): whatever a listener followed is unreliable.
    void setInterruptionHandler(InterruptionHandler handler) { m_interruptionHandler = std::move(handler); }

protected:
    void deliverKey(const KeyEvent& event) const
    {
        if (m_keyHandler)
            m_keyHandler(event);
    }
    void deliverPointer(const PointerEvent& event) const
    {
        if (event.kind == PointerEventKind::dragged && !m_receivesDrags)
            return;
        if (m_pointerHandler)
            m_pointerHandler(event);
    }
    void deliverInterruption() const
    {
        if (m_interruptionHandler)
            m_interruptionHandler();
    }

private:
    KeyHandler m_keyHandler;
    PointerHandler m_pointerHandler;
    InterruptionHandler m_interruptionHandler;
    bool m_receivesDrags = false;
};

} // namespace vl::platform
