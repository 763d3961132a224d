#pragma once

// Posts key chords with the XTest extension. Each injected press and release is noted in the
// synthetic-event ledger first (by X keycode), so the program's own monitors mark it synthetic.
//
// A modifier key that is down when a chord is due (the user still holds the hot key that asked
// for it) would join the chord. The keys the user holds belong to their keyboard device, and
// XTest presses and releases keys of a device of its own: a key "pressed again" through XTest
// after the user's hand let go stays down on that device, and the server drops its next press.
// So nothing is ever pressed again: the chords wait, in order and without blocking the event
// loop, until no modifier key is down (`modifierWait` at most); when keys are still down then,
// they are released through XTest and the chords go out.
//
// The requests are checked: a chord the server refused is reported as not posted when it went
// out at once, and logged when it went out later.
#include "platform/input/key_poster.h"
#include "platform/input/linux/x11_connection.h"
#include "platform/input/synthetic_event_ledger.h"

#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

struct _XCBKeySymbols;

namespace vl::platform {

class X11KeyPoster final : public KeyPoster {
public:
    // The keycodes that type a keysym in the server's current mapping (keycodesForBaseKeysym).
    using KeycodeLookup = std::function<std::vector<xcb_keycode_t>(_XCBKeySymbols* symbols, quint32 keysym)>;

    // How long chords wait for the user to let go of the modifier keys, and how often they look.
    static constexpr std::chrono::milliseconds defaultModifierWait{1000};
    static constexpr std::chrono::milliseconds modifierCheckInterval{8};

    // `lookup` empty: keycodesForBaseKeysym. Tests give one that names keys the server refuses.
    X11KeyPoster(const QString& display, SyntheticEventLedger& ledger, KeycodeLookup lookup = {},
                 std::chrono::milliseconds modifierWait = defaultModifierWait);
    ~X11KeyPoster() override;

    bool postKeyChord(quint16 keyCode, InputModifiers modifiers) override;
    void whenPosted(std::function<void()> done) override;
    void whenReadyToType(std::function<void()> ready) override;

    // Whether the server takes injected events at all (it has the XTest extension): what the
    // text paster calls being trusted to type into other applications.
    bool offersXTest() const;

    // Chords waiting for the user to let go of a modifier.
    bool isWaiting() const { return !m_queue.empty(); }

private:
    struct Chord {
        std::vector<xcb_keycode_t> modifiers;
        xcb_keycode_t key = 0;
    };
    // Runs when the chords before it have gone out.
    struct Waiter {
        std::function<void()> run;
    };
    using Step = std::variant<Chord, Waiter>;

    // Adds the step; when nothing waits before it, goes out at once unless a modifier is held,
    // else waits. What the server said of the keys that went out at once.
    bool enqueue(Step step, bool waitsForModifiers);

    // The keys of the server's modifier mapping that are down now.
    std::vector<xcb_keycode_t> heldModifierKeycodes() const;
    // Posts what waits when no modifier is down, or `force` (releasing the held ones first);
    // otherwise looks again shortly.
    void check();
    // Injects the chords in the queue (after releasing `held`), runs the waiters between them, in
    // order; whether the server took every event.
    bool flush(const std::vector<xcb_keycode_t>& held);
    bool hasTest() const;

    X11Connection m_connection;
    SyntheticEventLedger& m_ledger;
    KeycodeLookup m_lookup;
    std::chrono::milliseconds m_modifierWait;
    std::deque<Step> m_queue;
    QTimer m_timer;
    // Set while the queue goes out: a waiter that asks for more keys gets them in turn.
    bool m_flushing = false;
    // When the first waiting chord was asked for (steady clock, ms).
    qint64 m_waitStarted = 0;
    // Whether the server offers XTEST (and its client library opens), asked at the first use.
    mutable std::optional<bool> m_hasTest;
};

} // namespace vl::platform
