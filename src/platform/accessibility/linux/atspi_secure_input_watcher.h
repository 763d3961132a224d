#pragma once

// Keeps the secure-input state on while a password field has the keyboard focus, anywhere on the
// desktop. Linux has no system-wide barrier that keeps typed passwords from listeners, so the
// program watches focus itself through AT-SPI ("focus:" and "object:state-changed:focused"
// events): focus moving into a password field turns secure input on, focus moving anywhere else
// (or the field losing it) turns it off. Focus inside this program is judged from Qt's own focus
// object on the main thread, never by asking the program over the bus.
//
// The state is changed on its own (main) thread; events arrive on the AT-SPI worker.
#include <QtGlobal>

#include <memory>

namespace vl::platform {

class SecureInputState;

class AtspiSecureInputWatcher {
public:
    // `state` lives on the main thread and must outlive the watcher's effects (a QPointer
    // guards it).
    explicit AtspiSecureInputWatcher(SecureInputState* state);
    ~AtspiSecureInputWatcher();
    AtspiSecureInputWatcher(const AtspiSecureInputWatcher&) = delete;
    AtspiSecureInputWatcher& operator=(const AtspiSecureInputWatcher&) = delete;

    // Starts listening; false when the accessibility bus cannot be reached.
    bool start();
    // Stops listening and turns secure input off.
    void stop();
    bool isWatching() const { return m_listener != nullptr; }

    // Whether an element of this AT-SPI role holds a password.
    static bool isPasswordRole(int atspiRole);

    // The worker-side half; only the implementation names it.
    struct Listener;

private:
    SecureInputState* m_state;
    Listener* m_listener = nullptr; // owned by the worker once started
};

} // namespace vl::platform
