#include "platform/input/linux/x11_keyboard_hold.h"

#include "platform/input/linux/x11_record_hub.h"
#include "platform/xcb/linux/xcb_extension_libraries.h"

#include "support/log.h"

#include <QSocketNotifier>

#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vl::platform {

namespace {

const support::Log& keyboardHoldLog()
{
    static const support::Log instance(QStringLiteral("keyboard-hold"));
    return instance;
}

// The X Input extension, whose version 2 requests are few and small enough to send by hand (the
// xcb library of the extension is not among the build's packages).
xcb_extension_t inputExtension = {"XInputExtension", 0};

constexpr std::uint8_t queryVersionOpcode = 47;   // XIQueryVersion
constexpr std::uint8_t queryDeviceOpcode = 48;    // XIQueryDevice
constexpr std::uint8_t grabDeviceOpcode = 51;     // XIGrabDevice
constexpr std::uint8_t ungrabDeviceOpcode = 52;   // XIUngrabDevice
constexpr std::uint16_t slaveKeyboardUse = 4;     // XISlaveKeyboard
constexpr std::uint8_t grabModeAsync = 1;         // XIGrabModeAsync
constexpr std::uint16_t keyPressEvent = 2;        // XI_KeyPress
constexpr std::uint16_t keyReleaseEvent = 3;      // XI_KeyRelease

// The modifier bits whose keys are given back as the state of other keys: Shift, Control, Mod1,
// Mod3, Mod4 and Mod5. Lock and Mod2 (Caps Lock, Num Lock) are keys that toggle: given back as
// keys.
constexpr std::uint32_t heldModifierMask = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
                                           | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

// Sends an XInput request (whose opcodes and length xcb fills in) and returns its sequence
// number.
unsigned int sendInputRequest(xcb_connection_t* connection, std::uint8_t opcode, void* request, std::size_t size,
                              bool hasReply)
{
    iovec parts[4] = {};
    parts[2].iov_base = request;
    parts[2].iov_len = size;
    xcb_protocol_request_t protocol = {2, &inputExtension, opcode, hasReply ? std::uint8_t(0) : std::uint8_t(1)};
    return xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

// The reply of a request sent with sendInputRequest (freed by the caller), or none.
std::unique_ptr<std::uint8_t, decltype(&free)> inputReply(xcb_connection_t* connection, unsigned int sequence)
{
    xcb_generic_error_t* error = nullptr;
    auto* reply = static_cast<std::uint8_t*>(xcb_wait_for_reply(connection, sequence, &error));
    free(error);
    return {reply, &free};
}

bool contains(const std::deque<std::uint32_t>& windows, std::uint32_t window)
{
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// Adds the window to a short list of the latest ones, once.
void remember(std::deque<std::uint32_t>& windows, std::uint32_t window)
{
    if (contains(windows, window))
        return;
    windows.push_back(window);
    if (windows.size() > 16)
        windows.pop_front();
}

template <class T>
T readAt(const std::uint8_t* bytes, std::size_t at)
{
    T value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

} // namespace

X11KeyboardHold::X11KeyboardHold(const QString& display, std::shared_ptr<X11RecordHub> hub)
    : m_display(display)
    , m_hub(std::move(hub))
{
    m_deadline.setSingleShot(true);
    QObject::connect(&m_deadline, &QTimer::timeout, &m_deadline, [this] {
        keyboardHoldLog().info(QStringLiteral("keys still down at the deadline; keyboard let go"));
        finish();
    });
    m_quiet.setSingleShot(true);
    QObject::connect(&m_quiet, &QTimer::timeout, &m_quiet, [this] {
        if (m_phase == Phase::givingBack && !m_pressedWhileHeld.any())
            finish();
    });
    m_holdDeadline.setSingleShot(true);
    QObject::connect(&m_holdDeadline, &QTimer::timeout, &m_holdDeadline, [this] {
        if (m_phase == Phase::holding)
            giveUpHolding();
    });
    m_frontDeadline.setSingleShot(true);
    QObject::connect(&m_frontDeadline, &QTimer::timeout, &m_frontDeadline, [this] {
        if (m_phase != Phase::awaitingFront)
            return;
        keyboardHoldLog().info(QStringLiteral("front application did not answer; keys given back"));
        if (!contains(m_answering, m_pingedWindow))
            remember(m_silent, m_pingedWindow);
        stopPinging();
        giveBackKept();
        readSoon();
    });
}

void X11KeyboardHold::readSoon()
{
    // Replies waited for outside the event loop may have brought events in with them: the
    // connection's socket then has nothing more to say, and they would wait for the next key.
    if (m_notifier)
        QMetaObject::invokeMethod(m_notifier.get(), [this] { readEvents(); }, Qt::QueuedConnection);
}

X11KeyboardHold::~X11KeyboardHold()
{
    finish();
}

bool X11KeyboardHold::prepare()
{
    if (m_prepared)
        return *m_prepared;
    m_prepared = false;
    // Connected at the first hold: a program that never expands a keyword opens nothing for it.
    m_connection = std::make_unique<X11Connection>(m_display);
    const xcb::TestLibrary* test = xcb::testLibrary();
    if (!m_connection->isUsable() || !test || !m_connection->hasExtension(test->id))
        return false;
    xcb_connection_t* connection = m_connection->get();
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &inputExtension);
    if (!input || !input->present)
        return false;
    // XInput 2 requests are answered only after the client said which version it speaks.
    struct {
        std::uint8_t major = 0;
        std::uint8_t minor = queryVersionOpcode;
        std::uint16_t length = 0;
        std::uint16_t majorVersion = 2;
        std::uint16_t minorVersion = 0;
    } request;
    const auto reply = inputReply(connection, sendInputRequest(connection, queryVersionOpcode, &request, sizeof request, true));
    if (!reply || readAt<std::uint16_t>(reply.get(), 8) < 2) {
        keyboardHoldLog().error(QStringLiteral("no XInput 2"));
        return false;
    }
    m_inputOpcode = input->major_opcode;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    m_prepared = true;
    return true;
}

bool X11KeyboardHold::grabKeyboards()
{
    xcb_connection_t* connection = m_connection->get();
    struct {
        std::uint8_t major = 0;
        std::uint8_t minor = queryDeviceOpcode;
        std::uint16_t length = 0;
        std::uint16_t deviceid = 0; // all devices
        std::uint16_t pad = 0;
    } query;
    const auto devices = inputReply(connection, sendInputRequest(connection, queryDeviceOpcode, &query, sizeof query, true));
    if (!devices)
        return false;
    // The slave keyboards but XTest's: each record is followed by its name (padded to four bytes)
    // and its classes, each led by its length in four-byte units.
    std::vector<std::uint16_t> keyboards;
    {
        const std::uint8_t* bytes = devices.get();
        const std::size_t size = 32 + std::size_t(readAt<std::uint32_t>(bytes, 4)) * 4;
        const std::uint16_t count = readAt<std::uint16_t>(bytes, 8);
        std::size_t at = 32;
        for (std::uint16_t index = 0; index < count && at + 12 <= size; ++index) {
            const auto id = readAt<std::uint16_t>(bytes, at);
            const auto use = readAt<std::uint16_t>(bytes, at + 2);
            const auto classes = readAt<std::uint16_t>(bytes, at + 6);
            const auto nameLength = readAt<std::uint16_t>(bytes, at + 8);
            at += 12;
            const QByteArray name(reinterpret_cast<const char*>(bytes + at),
                                  int(std::min<std::size_t>(nameLength, size > at ? size - at : 0)));
            at += (std::size_t(nameLength) + 3) / 4 * 4;
            for (std::uint16_t klass = 0; klass < classes && at + 4 <= size; ++klass)
                at += std::max<std::size_t>(readAt<std::uint16_t>(bytes, at + 2), 1) * 4;
            if (use == slaveKeyboardUse && !name.contains("XTEST"))
                keyboards.push_back(id);
        }
    }
    if (keyboards.empty())
        return false;

    struct GrabRequest {
        std::uint8_t major = 0;
        std::uint8_t minor = grabDeviceOpcode;
        std::uint16_t length = 0;
        std::uint32_t window = 0;
        std::uint32_t time = XCB_CURRENT_TIME;
        std::uint32_t cursor = XCB_NONE;
        std::uint16_t deviceid = 0;
        std::uint8_t grabMode = grabModeAsync;
        std::uint8_t pairedDeviceMode = grabModeAsync;
        std::uint8_t ownerEvents = 0;
        std::uint8_t pad = 0;
        std::uint16_t maskLength = 1;
        std::uint32_t mask = (1u << keyPressEvent) | (1u << keyReleaseEvent);
    };
    static_assert(sizeof(GrabRequest) == 28);
    std::vector<unsigned int> grabs;
    for (std::uint16_t device : keyboards) {
        GrabRequest grab;
        grab.window = m_connection->root();
        grab.deviceid = device;
        grabs.push_back(sendInputRequest(connection, grabDeviceOpcode, &grab, sizeof grab, true));
    }
    // What the core keyboard holds as the grabs begin: only XTest's keyboard can change it now.
    const xcb_query_keymap_cookie_t keymapCookie = xcb_query_keymap(connection);
    const xcb_get_modifier_mapping_cookie_t mappingCookie = xcb_get_modifier_mapping(connection);
    bool grabbedAll = true;
    for (std::size_t index = 0; index < grabs.size(); ++index) {
        const auto reply = inputReply(connection, grabs[index]);
        const int status = reply ? reply.get()[8] : -1;
        if (status == 0) {
            m_devices.push_back(keyboards[index]);
        } else {
            keyboardHoldLog().info(QStringLiteral("keyboard not held device=%1 status=%2").arg(keyboards[index]).arg(status));
            grabbedAll = false;
        }
    }
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&free)> keymap(
        xcb_query_keymap_reply(connection, keymapCookie, nullptr), &free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&free)> mapping(
        xcb_get_modifier_mapping_reply(connection, mappingCookie, nullptr), &free);
    if (!grabbedAll || !keymap || !mapping) {
        // A keyboard another program holds would type past the hold: none is held then.
        ungrabKeyboards();
        m_devices.clear();
        return false;
    }
    m_downAtStart.reset();
    for (int keycode = 8; keycode < 256; ++keycode) {
        if (keymap->keys[keycode / 8] & (1u << (keycode % 8)))
            m_downAtStart.set(std::size_t(keycode));
    }
    // The layout may have changed since the last hold.
    m_modifierKeys.reset();
    m_mappedModifierKeys.reset();
    std::fill(std::begin(m_modifierKeycode), std::end(m_modifierKeycode), std::uint8_t(0));
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int slot = 0; slot < perModifier; ++slot) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + slot];
            if (keycode == 0)
                continue;
            m_mappedModifierKeys.set(keycode);
            if (!(heldModifierMask & (1u << modifier)))
                continue;
            m_modifierKeys.set(keycode);
            if (m_modifierKeycode[modifier] == 0)
                m_modifierKeycode[modifier] = keycode;
        }
    }
    return true;
}

void X11KeyboardHold::ungrabKeyboards()
{
    if (m_devices.empty())
        return;
    xcb_connection_t* connection = m_connection->get();
    std::vector<unsigned int> ungrabs;
    for (std::uint16_t device : m_devices) {
        struct {
            std::uint8_t major = 0;
            std::uint8_t minor = ungrabDeviceOpcode;
            std::uint16_t length = 0;
            std::uint32_t time = XCB_CURRENT_TIME;
            std::uint16_t deviceid = 0;
            std::uint16_t pad = 0;
        } request;
        request.deviceid = device;
        ungrabs.push_back(sendInputRequest(connection, ungrabDeviceOpcode, &request, sizeof request, false));
    }
    // Waiting for the last one also brings in every key the grabs sent before they ended.
    for (unsigned int sequence : ungrabs)
        free(xcb_request_check(connection, xcb_void_cookie_t{sequence}));
}

bool X11KeyboardHold::hold(std::function<void(bool)> caughtUp)
{
    if (!prepare())
        return false;
    if (m_phase == Phase::idle) {
        if (!grabKeyboards())
            return false;
        m_kept.clear();
        m_pressedWhileHeld.reset();
        m_phase = Phase::holding;
    } else if (m_phase == Phase::awaitingFront) {
        stopPinging();
        m_phase = Phase::holding;
    } else if (m_phase == Phase::givingBack) {
        // The keys read so far were typed before what asks now: given back first.
        readEvents();
        m_deadline.stop();
        m_quiet.stop();
        m_phase = Phase::holding;
    }
    m_pressesBefore.clear();
    readSoon();
    if (!m_hub) {
        if (caughtUp)
            caughtUp(false);
        return true;
    }
    const quint64 number = ++m_catchUps;
    m_catchingUp.emplace_back(number, std::move(caughtUp));
    m_holdDeadline.start(holdDeadline);
    m_hub->whenCaughtUp([this, alive = std::weak_ptr<int>(m_alive), number](bool done) {
        if (!alive.lock())
            return;
        const auto waiting = std::find_if(m_catchingUp.begin(), m_catchingUp.end(),
                                          [number](const auto& entry) { return entry.first == number; });
        if (waiting == m_catchingUp.end())
            return;
        const std::function<void(bool)> caughtUp = std::move(waiting->second);
        m_catchingUp.erase(waiting);
        m_pressesBefore.clear();
        for (const X11RecordHub::RecordedPress& press : m_hub->pressesBeforeCaughtUp(32))
            m_pressesBefore.push_back({press.keycode, press.state & 0xFFu});
        if (caughtUp)
            caughtUp(done);
    });
    return true;
}

void X11KeyboardHold::giveUpHolding()
{
    keyboardHoldLog().error(QStringLiteral("keys held too long; given back"));
    stopPinging();
    giveBackKept();
    // Whoever still waits to catch up is told it will not: the keys went back.
    tellCatchingUpItWillNot();
}

void X11KeyboardHold::tellCatchingUpItWillNot()
{
    // Each may hold again: those wait for a catch-up of their own.
    std::deque<std::pair<quint64, std::function<void(bool)>>> waiting = std::exchange(m_catchingUp, {});
    for (auto& [number, caughtUp] : waiting) {
        if (caughtUp)
            caughtUp(false);
    }
}

bool X11KeyboardHold::typeAgainFirst(int count)
{
    if (count <= 0)
        return true;
    if (m_phase != Phase::holding)
        return false;
    std::vector<KeptPress> typing;
    for (auto press = m_pressesBefore.rbegin(); press != m_pressesBefore.rend() && int(typing.size()) < count; ++press) {
        if (!m_mappedModifierKeys.test(press->keycode))
            typing.push_back(*press);
    }
    if (int(typing.size()) < count)
        return false;
    m_kept.insert(m_kept.begin(), typing.rbegin(), typing.rend());
    return true;
}

void X11KeyboardHold::release()
{
    if (m_phase != Phase::holding)
        return;
    m_holdDeadline.stop();
    m_phase = Phase::awaitingFront;
    m_releasedAt.start();
    m_pingsLeft = 2;
    readSoon();
    if (!pingFront()) {
        giveBackKept();
        return;
    }
    m_frontDeadline.start(contains(m_answering, m_pingedWindow) ? answerDeadline : firstAnswerDeadline);
}

void X11KeyboardHold::giveBackKept()
{
    m_phase = Phase::givingBack;
    const std::vector<KeptPress> kept(m_kept.begin(), m_kept.end());
    m_kept.clear();
    keyboardHoldLog().info(QStringLiteral("keys given back count=%1 waited=%2ms")
                               .arg(kept.size())
                               .arg(m_releasedAt.isValid() ? m_releasedAt.elapsed() : 0));
    giveBack(kept);
    finishWhenQuiet();
}

std::uint32_t X11KeyboardHold::atom(const char* name)
{
    xcb_connection_t* connection = m_connection->get();
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name),
                              nullptr),
        &free);
    return reply ? reply->atom : std::uint32_t(XCB_ATOM_NONE);
}

bool X11KeyboardHold::pingFront()
{
    if (!m_connection || !m_connection->isUsable())
        return false;
    xcb_connection_t* connection = m_connection->get();
    if (m_pingAtom == XCB_ATOM_NONE) {
        m_protocolsAtom = atom("WM_PROTOCOLS");
        m_pingAtom = atom("_NET_WM_PING");
        m_activeWindowAtom = atom("_NET_ACTIVE_WINDOW");
    }
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> active(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, m_connection->root(), m_activeWindowAtom,
                                                XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &free);
    if (!active || xcb_get_property_value_length(active.get()) < 4)
        return false;
    const std::uint32_t window = *static_cast<const std::uint32_t*>(xcb_get_property_value(active.get()));
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> protocols(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, m_protocolsAtom, XCB_ATOM_ATOM, 0, 32),
                               nullptr),
        &free);
    if (window == XCB_NONE || !protocols || contains(m_silent, window))
        return false;
    const auto* atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(protocols.get()));
    const int count = xcb_get_property_value_length(protocols.get()) / 4;
    if (std::find(atoms, atoms + count, m_pingAtom) == atoms + count)
        return false;
    // The answer goes to the root window, to whoever listens to its children's changes.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, m_connection->root(), XCB_CW_EVENT_MASK, &rootEvents);
    // A value of its own, never one of the window manager's (which counts its pings from 1).
    static std::uint32_t pings = 0;
    m_pingToken = 0x56000000u + (++pings & 0xFFFFFu);
    m_pingedWindow = window;
    xcb_client_message_event_t ping = {};
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = window;
    ping.type = m_protocolsAtom;
    ping.data.data32[0] = m_pingAtom;
    ping.data.data32[1] = m_pingToken;
    ping.data.data32[2] = window;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
    xcb_flush(connection);
    --m_pingsLeft;
    return true;
}

void X11KeyboardHold::frontAnswered()
{
    if (m_phase != Phase::awaitingFront)
        return;
    remember(m_answering, m_pingedWindow);
    // The second ping goes out once the first is answered: the application's answer to it comes
    // from its ordinary event loop, after whatever it was doing when the first came.
    if (m_pingsLeft > 0 && pingFront())
        return;
    stopPinging();
    giveBackKept();
}

void X11KeyboardHold::stopPinging()
{
    m_frontDeadline.stop();
    m_pingToken = 0;
    m_pingsLeft = 0;
    if (m_connection && m_connection->isUsable()) {
        const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(m_connection->get(), m_connection->root(), XCB_CW_EVENT_MASK, &none);
        xcb_flush(m_connection->get());
    }
}

void X11KeyboardHold::readEvents()
{
    xcb_connection_t* connection = m_connection->get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&free)> owned(event, &free);
        if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (m_pingToken != 0 && message->type == m_protocolsAtom && message->data.data32[0] == m_pingAtom
                && message->data.data32[1] == m_pingToken)
                frontAnswered();
            continue;
        }
        if ((event->response_type & 0x7F) != XCB_GE_GENERIC)
            continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(event);
        // An XInput 2 device event, as xcb hands it over (its full sequence number inserted after
        // the first 32 bytes): the device at 10, the keycode at 16, the modifiers at 64 on.
        const auto eventType = readAt<std::uint16_t>(bytes, 8);
        if (bytes[1] != m_inputOpcode || (eventType != keyPressEvent && eventType != keyReleaseEvent))
            continue;
        const auto device = readAt<std::uint16_t>(bytes, 10);
        if (std::find(m_devices.begin(), m_devices.end(), device) == m_devices.end())
            continue;
        const auto keycode = readAt<std::uint32_t>(bytes, 16);
        const std::uint32_t modifiers = readAt<std::uint32_t>(bytes, 64) | readAt<std::uint32_t>(bytes, 68);
        if (keycode < 256)
            handleKey(std::uint8_t(keycode), eventType == keyPressEvent, modifiers);
    }
    if (xcb_connection_has_error(connection) && m_phase != Phase::idle && !m_finishing) {
        // The server let go of the grabs with the connection.
        keyboardHoldLog().error(QStringLiteral("connection lost while holding"));
        m_kept.clear();
        finish();
    }
}

void X11KeyboardHold::handleKey(std::uint8_t keycode, bool down, std::uint32_t modifiers)
{
    if (down) {
        m_pressedWhileHeld.set(keycode);
        // A modifier by itself types nothing: it is given back as the state of the keys pressed
        // with it.
        if (m_modifierKeys.test(keycode))
            return;
        if (m_phase == Phase::holding || m_phase == Phase::awaitingFront) {
            m_kept.push_back({keycode, modifiers});
        } else {
            giveBack({{keycode, modifiers}});
            finishWhenQuiet();
        }
        return;
    }
    if (m_downAtStart.test(keycode)) {
        m_downAtStart.reset(keycode);
        passRelease(keycode);
    }
    // Also for a key down at the start that was pressed again meanwhile (a held key repeats): it is
    // up now, and must not keep the keyboard held.
    m_pressedWhileHeld.reset(keycode);
    if (m_phase == Phase::givingBack)
        finishWhenQuiet();
}

void X11KeyboardHold::giveBack(const std::vector<KeptPress>& presses)
{
    if (presses.empty() || !m_connection || !m_connection->isUsable())
        return;
    xcb_connection_t* connection = m_connection->get();
    const xcb::TestLibrary* test = xcb::testLibrary();
    // The modifiers the core keyboard has now: those the user still holds from before the hold.
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&free)> pointer(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, m_connection->root()), nullptr), &free);
    std::uint32_t current = pointer ? (pointer->mask & heldModifierMask) : 0;
    std::bitset<256> pressedHere;
    std::vector<xcb_void_cookie_t> cookies;
    auto inject = [&](std::uint8_t keycode, bool down) {
        cookies.push_back(test->fakeInputChecked(connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode,
                                                 XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0));
    };
    for (const KeptPress& press : presses) {
        const std::uint32_t wanted = press.modifiers & heldModifierMask;
        for (int modifier = 0; modifier < 8; ++modifier) {
            const std::uint32_t bit = 1u << modifier;
            const std::uint8_t keycode = m_modifierKeycode[modifier];
            if (!(heldModifierMask & bit) || keycode == 0)
                continue;
            if ((wanted & bit) && !(current & bit)) {
                inject(keycode, true);
                pressedHere.set(keycode);
                current |= bit;
            } else if (!(wanted & bit) && (current & bit) && pressedHere.test(keycode)) {
                // Only what was pressed here: a modifier the user holds is never let go for them.
                inject(keycode, false);
                pressedHere.reset(keycode);
                current &= ~bit;
            }
        }
        inject(press.keycode, true);
        inject(press.keycode, false);
    }
    for (int keycode = 0; keycode < 256; ++keycode) {
        if (pressedHere.test(std::size_t(keycode)))
            inject(std::uint8_t(keycode), false);
    }
    bool refused = false;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            refused = true;
            free(error);
        }
    }
    if (refused)
        keyboardHoldLog().error(QStringLiteral("keys not given back count=%1").arg(presses.size()));
}

void X11KeyboardHold::passRelease(std::uint8_t keycode)
{
    if (!m_connection || !m_connection->isUsable())
        return;
    xcb_connection_t* connection = m_connection->get();
    // Only a key the core keyboard still holds: otherwise the press would go through as typed.
    std::unique_ptr<xcb_query_keymap_reply_t, decltype(&free)> keymap(
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr), &free);
    if (!keymap || !(keymap->keys[keycode / 8] & (1u << (keycode % 8))))
        return;
    const xcb::TestLibrary* test = xcb::testLibrary();
    const xcb_void_cookie_t press =
        test->fakeInputChecked(connection, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    const xcb_void_cookie_t release =
        test->fakeInputChecked(connection, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (xcb_void_cookie_t cookie : {press, release}) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            keyboardHoldLog().error(QStringLiteral("release not passed on code=%1").arg(error->error_code));
            free(error);
        }
    }
}

void X11KeyboardHold::finishWhenQuiet()
{
    if (m_phase != Phase::givingBack || m_finishing)
        return;
    if (!m_deadline.isActive())
        m_deadline.start(releaseDeadline);
    m_quiet.start(quietPeriod);
}

void X11KeyboardHold::finish()
{
    if (m_phase == Phase::idle || m_finishing)
        return;
    m_finishing = true;
    m_deadline.stop();
    m_quiet.stop();
    m_holdDeadline.stop();
    if (m_phase == Phase::holding || m_phase == Phase::awaitingFront) {
        stopPinging();
        giveBackKept();
    }
    ungrabKeyboards();
    // Keys that came before the grabs ended were typed before any that reaches an application
    // afterwards: given back at once.
    m_phase = Phase::givingBack;
    if (m_connection && m_connection->isUsable())
        readEvents();
    m_devices.clear();
    m_kept.clear();
    m_downAtStart.reset();
    m_pressedWhileHeld.reset();
    m_phase = Phase::idle;
    m_finishing = false;
    // Let go before the recording caught up (the connection broke): it will not now.
    tellCatchingUpItWillNot();
}

} // namespace vl::platform
