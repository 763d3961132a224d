#pragma once

// Keeps the secure-input state on while a password field has the keyboard focus, anywhere on the
// desktop. Linux has no system-wide barrier that keeps typed passwords from listeners, so the
// program watches focus itself through AT-SPI ("focus:" and "object:state-changed:focused"
// events): focus moving into a password field turns secure input on, focus moving anywhere else
// (or the field losing it) turns it off. Focus inside this program is judged from Qt's own focus
// object on the main thread, never by asking the program over the bus.
//
// An application's accessibility bridge may send its first focus before it has heard that anybody
// listens (a password dialog focused as it opens), so when another application comes to the front
// the watcher also asks it which element has the focus. And an application takes in the focus it
// is given in its own time: a busy or stalled one may tell of it after the keyboard has moved on,
// so the focus of an application known to have left the front since is passed over.
//
// The watcher talks to the accessibility bus over a connection and a thread of its own (GDBus,
// with a main context nobody else runs). It never goes through libatspi: libatspi keeps one
// process-wide state, and attaches the direct connections it opens to applications to the
// default main context, which Qt runs on the main thread; a listener calling into it from
// another thread ends up dispatching one connection from two threads, and both wait forever.
//
// The state is changed on its own (main) thread; events are handled on the watcher's thread.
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

    // Starts listening; false when the accessibility bus cannot be reached. Waits for the bus
    // (which may first have to be launched).
    bool start();
    // Starts listening without waiting: the bus is reached on the watcher's own thread, ahead of
    // anything asked of the watcher afterwards. Where it cannot be reached the watcher stops
    // watching by itself (and a later start tries again).
    void startInBackground();
    // Stops listening and turns secure input off.
    void stop();
    // Listening, or reaching the bus to listen.
    bool isWatching() const;

    // The application of process `pid` came to the front: asks it which element has the focus
    // (again for a few seconds while it has not said, since a starting application joins the
    // accessibility bus late). Main thread.
    void applicationActivated(qint64 pid);

    // Whether an element of this AT-SPI role holds a password.
    static bool isPasswordRole(int atspiRole);

    // The watcher's thread and connection; only the implementation names it.
    struct Listener;

private:
    std::unique_ptr<Listener> newListener() const;

    SecureInputState* m_state;
    std::unique_ptr<Listener> m_listener;
};

} // namespace vl::platform
