#include "platform/input/linux/x11_key_poster.h"

#include "platform/input/key_translation.h"
#include "platform/input/linux/x11_keymap.h"
#include "platform/xcb/linux/xcb_extension_libraries.h"

#include "support/log.h"

#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <chrono>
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

X11KeyPoster::X11KeyPoster(const QString& display, SyntheticEventLedger& ledger, KeycodeLookup lookup,
                           std::chrono::milliseconds modifierWait)
    : m_connection(display)
    , m_ledger(ledger)
    , m_lookup(lookup ? std::move(lookup) : KeycodeLookup(&keycodesForBaseKeysym))
    , m_modifierWait(modifierWait)
{
    m_timer.setInterval(modifierCheckInterval);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { check(); });
}

// Chords still waiting when the program ends are dropped: nobody is left to want them.
X11KeyPoster::~X11KeyPoster() = default;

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
    const auto keysym = KeyTranslation::postedKeysymForMacKeyCode(keyCode);
    if (!keysym)
        return false;
    const auto keycodes = m_lookup(symbols.get(), *keysym);
    if (keycodes.empty())
        return false;
    Chord chord;
    chord.key = keycodes.front();
    for (quint32 modifierKeysym : KeyTranslation::applicationChordModifierKeysyms(modifiers)) {
        const auto found = m_lookup(symbols.get(), modifierKeysym);
        if (found.empty())
            return false;
        chord.modifiers.push_back(found.front());
    }
    return enqueue(std::move(chord), true);
}

bool X11KeyPoster::enqueue(Step step, bool waitsForModifiers)
{
    const bool alreadyWaiting = !m_queue.empty();
    m_queue.emplace_back(std::move(step));
    // Behind steps that wait, or asked for by a waiter while the queue goes out: in turn.
    if (alreadyWaiting || m_flushing)
        return true;
    if (!waitsForModifiers || !m_connection.isUsable() || heldModifierKeycodes().empty())
        return flush({});
    m_waitStarted = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    keyPosterLog().info(QStringLiteral("key-chord waits for modifiers"));
    m_timer.start();
    return true;
}

void X11KeyPoster::whenPosted(std::function<void()> done)
{
    if (done)
        enqueue(Waiter{std::move(done)}, false);
}

void X11KeyPoster::whenReadyToType(std::function<void()> ready)
{
    if (ready)
        enqueue(Waiter{std::move(ready)}, true);
}

void X11KeyPoster::check()
{
    if (m_queue.empty()) {
        m_timer.stop();
        return;
    }
    const std::vector<xcb_keycode_t> held = m_connection.isUsable() ? heldModifierKeycodes()
                                                                    : std::vector<xcb_keycode_t>();
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    const bool expired = now - m_waitStarted >= m_modifierWait.count();
    if (!held.empty() && !expired)
        return;
    m_timer.stop();
    if (!held.empty())
        keyPosterLog().info(QStringLiteral("key-chord modifiers still down released=%1").arg(held.size()));
    if (!flush(held))
        keyPosterLog().error(QStringLiteral("key-chord not posted after waiting"));
}

bool X11KeyPoster::flush(const std::vector<xcb_keycode_t>& held)
{
    xcb_connection_t* connection = m_connection.get();
    const bool usable = m_connection.isUsable();
    m_flushing = true;
    // Checked requests: a request the server refuses is a chord that was not typed, and the
    // caller must hear so.
    std::vector<xcb_void_cookie_t> cookies;
    auto inject = [&](xcb_keycode_t keycode, KeyEventKind kind) {
        m_ledger.notePosted(keycode, kind);
        cookies.push_back(xcb::testLibrary()->fakeInputChecked(connection,
                                                      kind == KeyEventKind::down ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                                                      keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    };
    bool accepted = usable;
    // Checking every cookie waits for the server to have taken (or refused) each event: what
    // follows the keys runs only once they are in.
    auto settle = [&] {
        for (xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
                if (accepted)
                    keyPosterLog().error(QStringLiteral("key-chord refused code=%1").arg(error->error_code));
                accepted = false;
                free(error);
            }
        }
        cookies.clear();
    };
    if (usable) {
        // Only keys still down at the deadline: the user's hand would otherwise add them to
        // the chord. They are never pressed again.
        for (xcb_keycode_t key : held)
            inject(key, KeyEventKind::up);
    }
    while (!m_queue.empty()) {
        Step step = std::move(m_queue.front());
        m_queue.pop_front();
        if (auto* chord = std::get_if<Chord>(&step)) {
            if (!usable)
                continue;
            for (xcb_keycode_t modifier : chord->modifiers)
                inject(modifier, KeyEventKind::down);
            inject(chord->key, KeyEventKind::down);
            inject(chord->key, KeyEventKind::up);
            for (auto modifier = chord->modifiers.rbegin(); modifier != chord->modifiers.rend(); ++modifier)
                inject(*modifier, KeyEventKind::up);
        } else {
            if (usable)
                settle();
            // Keys the waiter asks for go out at once when nothing else waits behind it (a
            // keyword's Delete presses must not wait for the rest of its paste); otherwise in turn.
            m_flushing = !m_queue.empty();
            std::get<Waiter>(step).run();
            m_flushing = true;
        }
    }
    if (usable)
        settle();
    m_flushing = false;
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
