#include "platform/input/linux/x11_key_poster.h"

#include "platform/input/key_translation.h"
#include "platform/input/linux/x11_keymap.h"
#include "platform/xcb/linux/xcb_extension_libraries.h"

#include "support/log.h"

#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace vl::platform {

namespace {

const support::Log& keyPosterLog()
{
    static const support::Log instance(QStringLiteral("key-poster"));
    return instance;
}

} // namespace

X11KeyPoster::X11KeyPoster(const QString& display, SyntheticEventLedger& ledger, KeycodeLookup lookup)
    : m_connection(display)
    , m_ledger(ledger)
    , m_lookup(lookup ? std::move(lookup) : KeycodeLookup(&keycodesForBaseKeysym))
{
}

bool X11KeyPoster::hasTest() const
{
    if (!m_hasTest) {
        const xcb::TestLibrary* test = xcb::testLibrary();
        m_hasTest = test && m_connection.hasExtension(test->id);
    }
    return *m_hasTest;
}

bool X11KeyPoster::postKeyChord(quint16 keyCode, InputModifiers modifiers)
{
    if (!hasTest() || !m_connection.isUsable())
        return false;
    xcb_connection_t* connection = m_connection.get();
    // Read the mapping afresh: the user may have switched layouts since the last chord.
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(connection),
                                                                                  &xcb_key_symbols_free);
    const auto keysym = KeyTranslation::keysymForMacKeyCode(keyCode);
    if (!keysym)
        return false;
    const auto keycodes = m_lookup(symbols.get(), *keysym);
    if (keycodes.empty())
        return false;
    std::vector<xcb_keycode_t> modifierKeycodes;
    for (quint32 modifierKeysym : KeyTranslation::applicationChordModifierKeysyms(modifiers)) {
        const auto found = m_lookup(symbols.get(), modifierKeysym);
        if (found.empty())
            return false;
        modifierKeycodes.push_back(found.front());
    }
    // Checked requests: a request the server refuses is a chord that was not typed, and the
    // caller must hear so.
    std::vector<xcb_void_cookie_t> cookies;
    auto inject = [&](xcb_keycode_t keycode, KeyEventKind kind) {
        m_ledger.notePosted(keycode, kind);
        cookies.push_back(xcb::testLibrary()->fakeInputChecked(connection,
                                                      kind == KeyEventKind::down ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                                                      keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    };
    // A modifier the user still holds (the one of the hot key that started a paste) would join
    // the chord: Ctrl+V with Shift still down is Ctrl+Shift+V. Release those keys first, and
    // press them again afterwards so the server's keyboard matches the user's hand until they
    // let go.
    const std::vector<xcb_keycode_t> held = heldModifierKeycodes();
    for (xcb_keycode_t key : held)
        inject(key, KeyEventKind::up);
    for (xcb_keycode_t modifier : modifierKeycodes)
        inject(modifier, KeyEventKind::down);
    inject(keycodes.front(), KeyEventKind::down);
    inject(keycodes.front(), KeyEventKind::up);
    for (auto modifier = modifierKeycodes.rbegin(); modifier != modifierKeycodes.rend(); ++modifier)
        inject(*modifier, KeyEventKind::up);
    for (xcb_keycode_t key : held)
        inject(key, KeyEventKind::down);
    // Checking every cookie waits for the server to have taken (or refused) each event.
    bool accepted = true;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            if (accepted)
                keyPosterLog().error(QStringLiteral("key-chord refused code=%1").arg(error->error_code));
            accepted = false;
            free(error);
        }
    }
    return accepted && !xcb_connection_has_error(connection);
}

bool X11KeyPoster::offersXTest() const
{
    return hasTest() && m_connection.isUsable();
}

std::vector<xcb_keycode_t> X11KeyPoster::heldModifierKeycodes() const
{
    xcb_connection_t* connection = m_connection.get();
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&free)> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), &free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&free)> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &free);
    std::vector<xcb_keycode_t> held;
    if (!keymap || !mapping)
        return held;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int count = xcb_get_modifier_mapping_keycodes_length(mapping.get());
    for (int index = 0; index < count; ++index) {
        const xcb_keycode_t keycode = keycodes[index];
        // Unused slots of the mapping are 0; a key may serve two modifiers but is released once.
        if (keycode == 0 || std::find(held.begin(), held.end(), keycode) != held.end())
            continue;
        if (keymap->keys[keycode / 8] & (1u << (keycode % 8)))
            held.push_back(keycode);
    }
    return held;
}

} // namespace vl::platform
