#pragma once

// Desktop-wide hot keys over X11: each combination is grabbed on the root window (XGrabKey) for
// every key that types its base symbol, in four variants, so that it fires also with Caps Lock,
// Num Lock or both on. A combination another client holds (BadAccess) is refused. Events are read
// from the connection by the main thread's event loop.
#include "platform/input/global_hot_keys.h"
#include "platform/input/linux/x11_connection.h"

#include <QObject>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class QSocketNotifier;
struct _XCBKeySymbols;

namespace vl::platform {

class KeysymIndex;

class X11GlobalHotKeys final : public GlobalHotKeys {
public:
    explicit X11GlobalHotKeys(const QString& display);
    ~X11GlobalHotKeys() override;

    bool registerHotKey(quint32 identifier, quint32 keyCode, quint32 modifiers) override;
    void unregisterHotKey(quint32 identifier) override;

    // Reads and dispatches what the server sent; the event loop calls it, tests may too.
    void processPendingEvents();
    // Dispatches one event as if the server had sent it: what processPendingEvents does for each
    // event it reads. Tests hand in events a virtual server cannot make (a key press whose state
    // carries a held pointer button).
    void handleEvent(const xcb_generic_event_t& event);

    // Whether the server confirmed detectable auto-repeat for this connection: a held hot key
    // then repeats its press without a release between.
    bool hasDetectableAutoRepeat() const { return m_detectableAutoRepeat; }
    // The XKB version asked for when the connection is made; tests ask for one the server does
    // not offer. 0 restores the default.
    static void setXkbVersionForTesting(quint16 major);

private:
    struct Registration {
        quint32 keyCode = 0;
        quint16 state = 0;                    // X11 modifier state of the grab
        std::vector<xcb_keycode_t> keycodes; // the keys grabbed now
    };

    struct Notification {
        bool pressed = false;
        quint32 identifier = 0;
        xcb_timestamp_t time = 0; // the server time of the key event
    };
    using Notifications = std::vector<Notification>;

    bool enableDetectableAutoRepeat();
    // Reads one event into the notifications to deliver; says whether the keyboard mapping changed.
    bool readEvent(const xcb_generic_event_t& event, Notifications& notifications);
    void deliver(const Notifications& notifications);
    bool grab(Registration& registration);
    // Gives up the registration's grabs, except those `keep` holds in the same state.
    void ungrab(const Registration& registration, const Registration* keep = nullptr);
    void regrabAll();
    void scheduleProcessing();
    // The keycodes of a keysym in the current mapping, read once per mapping.
    std::vector<xcb_keycode_t> keycodesFor(quint32 keysym);

    X11Connection m_connection;
    _XCBKeySymbols* m_keySymbols = nullptr;
    // The mapping indexed by keysym, read at the first lookup after a change.
    std::unique_ptr<KeysymIndex> m_keysymIndex;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::map<quint32, Registration> m_registrations;
    // The identifier whose grab a pressed key activated, by X keycode.
    std::map<xcb_keycode_t, quint32> m_activeGrabs;
    std::unique_ptr<QObject> m_context;
    bool m_detectableAutoRepeat = false;
};

} // namespace vl::platform
