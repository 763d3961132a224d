#pragma once

// Posts key chords with the XTest extension. Each injected press and release is noted in the
// synthetic-event ledger first (by X keycode), so the program's own monitors mark it synthetic.
// Modifier keys that are down when a chord is posted (the user still holds the hot key that
// asked for it) are released first, so they do not join the chord, and pressed again after it.
// The requests are checked: a chord the server refused is reported as not posted.
#include "platform/input/key_poster.h"
#include "platform/input/linux/x11_connection.h"
#include "platform/input/synthetic_event_ledger.h"

#include <functional>
#include <optional>
#include <vector>

struct _XCBKeySymbols;

namespace vl::platform {

class X11KeyPoster final : public KeyPoster {
public:
    // The keycodes that type a keysym in the server's current mapping (keycodesForBaseKeysym).
    using KeycodeLookup = std::function<std::vector<xcb_keycode_t>(_XCBKeySymbols* symbols, quint32 keysym)>;

    // `lookup` empty: keycodesForBaseKeysym. Tests give one that names keys the server refuses.
    X11KeyPoster(const QString& display, SyntheticEventLedger& ledger, KeycodeLookup lookup = {});

    bool postKeyChord(quint16 keyCode, InputModifiers modifiers) override;

    // Whether the server takes injected events at all (it has the XTest extension): what the
    // text paster calls being trusted to type into other applications.
    bool offersXTest() const;

private:
    // The keys of the server's modifier mapping that are down now.
    std::vector<xcb_keycode_t> heldModifierKeycodes() const;

    X11Connection m_connection;
    SyntheticEventLedger& m_ledger;
    KeycodeLookup m_lookup;
    // Whether the server offers XTEST (and its client library opens), asked at the first use.
    bool hasTest() const;
    mutable std::optional<bool> m_hasTest;
};

} // namespace vl::platform
