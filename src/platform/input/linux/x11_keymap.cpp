#include "platform/input/linux/x11_keymap.h"

#include <algorithm>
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

KeysymIndex::KeysymIndex(xcb_connection_t* connection, xcb_key_symbols_t* symbols)
{
    if (!connection || !symbols || xcb_connection_has_error(connection))
        return;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    const int last = setup->max_keycode;
    if (first < 1 || last < first)
        return;
    // The number of levels, which the symbols do not tell.
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, xcb_keycode_t(first), uint8_t(last - first + 1)), nullptr);
    if (!mapping)
        return;
    const int levels = mapping->keysyms_per_keycode;
    std::free(mapping);
    std::vector<quint32> unmodified(size_t(last + 1), XCB_NO_SYMBOL);
    for (int keycode = first; keycode <= last; ++keycode)
        unmodified[size_t(keycode)] = xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(keycode), 0);
    // The order xcb_key_symbols_get_keycode finds them in.
    for (int level = 0; level < levels; ++level) {
        for (int keycode = first; keycode <= last; ++keycode) {
            const quint32 keysym =
                level == 0 ? unmodified[size_t(keycode)] : xcb_key_symbols_get_keysym(symbols, xcb_keycode_t(keycode), level);
            if (keysym == XCB_NO_SYMBOL)
                continue;
            // A key that has the symbol on several levels counts once.
            std::vector<Key>& keys = m_keys[keysym];
            if (std::none_of(keys.begin(), keys.end(), [&](const Key& key) { return key.keycode == keycode; }))
                keys.push_back({xcb_keycode_t(keycode), unmodified[size_t(keycode)] == keysym});
        }
    }
}

std::vector<xcb_keycode_t> KeysymIndex::keycodesForBaseKeysym(quint32 keysym) const
{
    std::vector<xcb_keycode_t> any;
    std::vector<xcb_keycode_t> base;
    const auto found = m_keys.find(keysym);
    if (found == m_keys.end())
        return base;
    for (const Key& key : found->second) {
        any.push_back(key.keycode);
        if (key.unmodified)
            base.push_back(key.keycode);
    }
    return base.empty() ? any : base;
}

} // namespace vl::platform
