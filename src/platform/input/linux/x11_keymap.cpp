#include "platform/input/linux/x11_keymap.h"

#include <cstdlib>

namespace vl::platform {

std::vector<xcb_keycode_t> keycodesForBaseKeysym(xcb_key_symbols_t* symbols, quint32 keysym)
{
    std::vector<xcb_keycode_t> any;
    std::vector<xcb_keycode_t> base;
    if (!symbols)
        return base;
    xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols, keysym);
    if (!found)
        return base;
    for (xcb_keycode_t* keycode = found; *keycode != xcb_keycode_t(XCB_NO_SYMBOL); ++keycode) {
        any.push_back(*keycode);
        if (xcb_key_symbols_get_keysym(symbols, *keycode, 0) == keysym)
            base.push_back(*keycode);
    }
    std::free(found);
    return base.empty() ? any : base;
}

} // namespace vl::platform
