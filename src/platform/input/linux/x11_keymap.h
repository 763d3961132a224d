#pragma once

// Looking up the X keycodes of a base keysym in the server's current keyboard mapping.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QtGlobal>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vl::platform {

// The keycodes whose unmodified symbol is the keysym; when no key has it unmodified, those that
// have it on any level. Empty when no key types it.
std::vector<xcb_keycode_t> keycodesForBaseKeysym(xcb_key_symbols_t* symbols, quint32 keysym);

// The same lookups from one reading of the mapping: each lookup above reads every symbol of every
// key again (some 1,700 on a common keyboard), and the hot keys of a start look up some forty keys.
// Valid until the mapping changes.
class KeysymIndex {
public:
    // Reads the mapping through `symbols`; the connection tells its shape (the keycode range and
    // the symbols per key). Empty when either is missing.
    KeysymIndex(xcb_connection_t* connection, xcb_key_symbols_t* symbols);

    // What keycodesForBaseKeysym(symbols, keysym) gives, in the same order.
    std::vector<xcb_keycode_t> keycodesForBaseKeysym(quint32 keysym) const; // (for any keysym but NoSymbol)

private:
    struct Key {
        xcb_keycode_t keycode = 0;
        bool unmodified = false; // the keysym is the key's unmodified symbol
    };
    // Per keysym, its keys as the whole mapping lists them: level by level, keycodes ascending.
    std::unordered_map<quint32, std::vector<Key>> m_keys;
};

} // namespace vl::platform
