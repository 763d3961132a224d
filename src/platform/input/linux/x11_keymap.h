#pragma once

// Looking up the X keycodes of a base keysym in the server's current keyboard mapping.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace vl::platform {

// The keycodes whose unmodified symbol is the keysym; when no key has it unmodified, those that
// have it on any level. Empty when no key types it.
std::vector<xcb_keycode_t> keycodesForBaseKeysym(xcb_key_symbols_t* symbols, quint32 keysym);

} // namespace vl::platform
