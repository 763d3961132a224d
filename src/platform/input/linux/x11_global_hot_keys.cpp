#include "platform/input/linux/x11_global_hot_keys.h"

#include "platform/input/hot_key_press_time.h"
#include "platform/input/key_translation.h"
#include "platform/input/linux/x11_keymap.h"

#include "support/log.h"

#include <QSocketNotifier>

#include <xcb/xcb_keysyms.h>
// xkb.h names a member `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

namespace vl::platform {

namespace {

const support::Log& hotKeysLog()
{
    static const support::Log instance(QStringLiteral("hotkeys"));
    return instance;
}

// Only the modifiers a binding can hold decide which hot key was pressed. Lock and Num Lock are
// grabbed in every combination, and the rest of the event's state (pointer buttons held, Mod3,
// Mod5 as AltGr on some layouts) never names a binding.
constexpr quint16 bindingStateBits = KeyTranslation::xShiftMask | KeyTranslation::xControlMask
    | KeyTranslation::xMod1Mask | KeyTranslation::xMod4Mask;

// The XKB version the connection asks for (tests may ask for one the server lacks).
quint16 xkbMajorVersion = 1;

} // namespace

X11GlobalHotKeys::X11GlobalHotKeys(const QString& display)
    : m_connection(display)
    , m_context(std::make_unique<QObject>())
{
    if (!m_connection.isUsable()) {
        hotKeysLog().error(QStringLiteral("x11-connect failed display=%1").arg(display));
        return;
    }
    xcb_connection_t* connection = m_connection.get();
    m_keySymbols = xcb_key_symbols_alloc(connection);
    m_detectableAutoRepeat = enableDetectableAutoRepeat();
    if (!m_detectableAutoRepeat)
        hotKeysLog().error(QStringLiteral("detectable-auto-repeat unavailable"));
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_context.get(),
                     [this] { processPendingEvents(); });
}

void X11GlobalHotKeys::setXkbVersionForTesting(quint16 major)
{
    xkbMajorVersion = major == 0 ? 1 : major;
}

// Without detectable auto-repeat a held hot key would send release and press pairs; with it only
// repeated presses come, and the release comes once, when the key is let go. Each reply is
// checked: a server that refuses the extension or the flag leaves it off, and the caller logs it.
bool X11GlobalHotKeys::enableDetectableAutoRepeat()
{
    if (!m_connection.hasExtension(&xcb_xkb_id))
        return false;
    xcb_connection_t* connection = m_connection.get();
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&free)> use(
        xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, xkbMajorVersion, 0), &error),
        &free);
    free(std::exchange(error, nullptr));
    if (!use || !use->supported)
        return false;
    std::unique_ptr<xcb_xkb_per_client_flags_reply_t, decltype(&free)> flags(
        xcb_xkb_per_client_flags_reply(connection,
                                       xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD,
                                                                XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                                                XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
                                       &error),
        &free);
    free(error);
    return flags && (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT);
}

X11GlobalHotKeys::~X11GlobalHotKeys()
{
    m_notifier.reset();
    m_context.reset();
    if (m_connection.isUsable()) {
        for (const auto& [identifier, registration] : m_registrations)
            ungrab(registration);
        xcb_flush(m_connection.get());
    }
    if (m_keySymbols)
        xcb_key_symbols_free(m_keySymbols);
}

bool X11GlobalHotKeys::registerHotKey(quint32 identifier, quint32 keyCode, quint32 modifiers)
{
    if (!m_connection.isUsable()) {
        unregisterHotKey(identifier);
        return false;
    }
    Registration registration;
    registration.keyCode = keyCode;
    registration.state = KeyTranslation::grabState(modifiersFromBindingMask(modifiers));
    const auto previous = m_registrations.find(identifier);
    if (previous != m_registrations.end() && previous->second.keyCode == keyCode
        && previous->second.state == registration.state)
        return true; // already held; grabbing again and then ungrabbing the old would drop it
    // Our own second grab of a combination would silently replace the first on the server.
    for (const auto& [other, existing] : m_registrations) {
        if (other != identifier && existing.keyCode == keyCode && existing.state == registration.state)
            return false;
    }
    // The new combination is taken before the old one is given up: when the server refuses it,
    // the old binding keeps working.
    const bool granted = grab(registration);
    scheduleProcessing();
    if (!granted)
        return false;
    if (previous != m_registrations.end()) {
        ungrab(previous->second, &registration);
        xcb_flush(m_connection.get());
        std::erase_if(m_activeGrabs, [&](const auto& item) { return item.second == identifier; });
        previous->second = std::move(registration);
    } else {
        m_registrations.emplace(identifier, std::move(registration));
    }
    return true;
}

void X11GlobalHotKeys::unregisterHotKey(quint32 identifier)
{
    const auto found = m_registrations.find(identifier);
    if (found == m_registrations.end())
        return;
    if (m_connection.isUsable()) {
        ungrab(found->second);
        // Free for other clients once this returns: a request on another connection sent right
        // after is not ordered after this one's ungrab until the server has taken it in, which a
        // round trip waits for.
        xcb_connection_t* connection = m_connection.get();
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    m_registrations.erase(found);
    std::erase_if(m_activeGrabs, [&](const auto& item) { return item.second == identifier; });
}

bool X11GlobalHotKeys::grab(Registration& registration)
{
    registration.keycodes.clear();
    const auto keysym = KeyTranslation::keysymForMacKeyCode(quint16(registration.keyCode));
    if (!keysym || registration.keyCode > 0xFFFF)
        return false;
    const std::vector<xcb_keycode_t> keycodes = keycodesFor(*keysym);
    if (keycodes.empty())
        return false;
    xcb_connection_t* connection = m_connection.get();
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : keycodes) {
        for (quint16 state : KeyTranslation::lockVariants(registration.state)) {
            cookies.push_back(xcb_grab_key_checked(connection, 1, m_connection.root(), state, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool granted = true;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            granted = false;
            free(error);
        }
    }
    registration.keycodes = keycodes;
    if (!granted) {
        // Give back the variants that were granted: a half-grabbed hot key would fire only with
        // some lock keys on.
        ungrab(registration);
        registration.keycodes.clear();
        xcb_flush(connection);
    }
    return granted;
}

void X11GlobalHotKeys::ungrab(const Registration& registration, const Registration* keep)
{
    for (xcb_keycode_t keycode : registration.keycodes) {
        // A key the kept registration grabbed in the same state is its grab now.
        if (keep && keep->state == registration.state
            && std::find(keep->keycodes.begin(), keep->keycodes.end(), keycode) != keep->keycodes.end())
            continue;
        for (quint16 state : KeyTranslation::lockVariants(registration.state))
            xcb_ungrab_key(m_connection.get(), keycode, m_connection.root(), state);
    }
}

void X11GlobalHotKeys::regrabAll()
{
    for (auto& [identifier, registration] : m_registrations) {
        // A change elsewhere on the keyboard leaves the key's grabs as they are: typing tools bind
        // a spare keycode around each key they send (xdotool does for Super+Space itself), and
        // giving the grabs up and taking them again would let a press that comes in between reach
        // the focused window.
        const auto keysym = KeyTranslation::keysymForMacKeyCode(quint16(registration.keyCode));
        if (keysym && !registration.keycodes.empty()
            && keycodesFor(*keysym) == registration.keycodes)
            continue;
        ungrab(registration);
        if (!grab(registration))
            hotKeysLog().error(QStringLiteral("hot-key-regrab failed identifier=%1").arg(identifier));
    }
    xcb_flush(m_connection.get());
    // Reading the new mapping and checking grabs wait for replies, and xcb reads the events that
    // come meanwhile into its queue: a hot key pressed then would wait there, the socket drained,
    // until the next event reached this connection.
    scheduleProcessing();
}

std::vector<xcb_keycode_t> X11GlobalHotKeys::keycodesFor(quint32 keysym)
{
    if (!m_keysymIndex)
        m_keysymIndex = std::make_unique<KeysymIndex>(m_connection.get(), m_keySymbols);
    return m_keysymIndex->keycodesForBaseKeysym(keysym);
}

void X11GlobalHotKeys::scheduleProcessing()
{
    // A reply wait may have read events into xcb's queue without the socket becoming readable
    // again; look at them on the next turn of the event loop, never from inside a request.
    QMetaObject::invokeMethod(m_context.get(), [this] { processPendingEvents(); }, Qt::QueuedConnection);
}

void X11GlobalHotKeys::processPendingEvents()
{
    if (!m_connection.isUsable())
        return;
    Notifications notifications;
    bool mappingChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
        mappingChanged = readEvent(*event, notifications) || mappingChanged;
        free(event);
    }
    if (mappingChanged)
        regrabAll();
    deliver(notifications);
}

void X11GlobalHotKeys::handleEvent(const xcb_generic_event_t& event)
{
    Notifications notifications;
    if (readEvent(event, notifications))
        regrabAll();
    deliver(notifications);
}

bool X11GlobalHotKeys::readEvent(const xcb_generic_event_t& event, Notifications& notifications)
{
    const uint8_t type = event.response_type & 0x7F;
    if (type == XCB_KEY_PRESS) {
        const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
        const quint16 state = press.state & bindingStateBits;
        for (const auto& [identifier, registration] : m_registrations) {
            const bool hasKey = std::find(registration.keycodes.begin(), registration.keycodes.end(), press.detail)
                != registration.keycodes.end();
            if (hasKey && registration.state == state) {
                m_activeGrabs[press.detail] = identifier;
                notifications.push_back({true, identifier, press.time});
                break;
            }
        }
    } else if (type == XCB_KEY_RELEASE) {
        const auto& release = reinterpret_cast<const xcb_key_release_event_t&>(event);
        if (const auto active = m_activeGrabs.find(release.detail); active != m_activeGrabs.end()) {
            notifications.push_back({false, active->second, release.time});
            m_activeGrabs.erase(active);
        }
    } else if (type == XCB_MAPPING_NOTIFY) {
        auto mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
        xcb_refresh_keyboard_mapping(m_keySymbols, &mapping);
        m_keysymIndex.reset();
        return true;
    }
    return false;
}

void X11GlobalHotKeys::deliver(const Notifications& notifications)
{
    // Handlers run after the queue is drained; one of them may unregister another identifier.
    for (const auto& [pressed, identifier, time] : notifications) {
        if (!m_registrations.contains(identifier))
            continue;
        if (pressed) {
            // The window the press opens names it to the window manager.
            HotKeyPressTime::note(time);
            notifyPressed(identifier);
        } else {
            notifyReleased(identifier);
        }
    }
}

} // namespace vl::platform
