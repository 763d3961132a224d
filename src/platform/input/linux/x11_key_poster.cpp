#include "platform/input/linux/x11_key_poster.h"

#include "platform/input/key_translation.h"
#include "platform/input/linux/x11_keymap.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <memory>

namespace vl::platform {

X11KeyPoster::X11KeyPoster(const QString& display, SyntheticEventLedger& ledger)
    : m_connection(display)
    , m_ledger(ledger)
    , m_hasTest(m_connection.hasExtension(&xcb_test_id))
{
}

bool X11KeyPoster::postKeyChord(quint16 keyCode, InputModifiers modifiers)
{
    if (!m_hasTest || !m_connection.isUsable())
        return false;
    xcb_connection_t* connection = m_connection.get();
    // Read the mapping afresh: the user may have switched layouts since the last chord.
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(connection),
                                                                                  &xcb_key_symbols_free);
    const auto keysym = KeyTranslation::keysymForMacKeyCode(keyCode);
    if (!keysym)
        return false;
    const auto keycodes = keycodesForBaseKeysym(symbols.get(), *keysym);
    if (keycodes.empty())
        return false;
    std::vector<xcb_keycode_t> modifierKeycodes;
    for (quint32 modifierKeysym : KeyTranslation::applicationChordModifierKeysyms(modifiers)) {
        const auto found = keycodesForBaseKeysym(symbols.get(), modifierKeysym);
        if (found.empty())
            return false;
        modifierKeycodes.push_back(found.front());
    }
    auto inject = [&](xcb_keycode_t keycode, KeyEventKind kind) {
        m_ledger.notePosted(keycode, kind);
        xcb_test_fake_input(connection, kind == KeyEventKind::down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    };
    for (xcb_keycode_t modifier : modifierKeycodes)
        inject(modifier, KeyEventKind::down);
    inject(keycodes.front(), KeyEventKind::down);
    inject(keycodes.front(), KeyEventKind::up);
    for (auto modifier = modifierKeycodes.rbegin(); modifier != modifierKeycodes.rend(); ++modifier)
        inject(*modifier, KeyEventKind::up);
    // A round trip makes sure the server has taken the events before we report them posted.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return !xcb_connection_has_error(connection);
}

} // namespace vl::platform
