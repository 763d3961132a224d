#include "platform/input/linux/x11_record_hub.h"

#include "platform/input/linux/x11_connection.h"
#include "platform/input/linux/x11_server_timeline.h"
#include "platform/input/linux/xkb_keyboard_layout.h"
#include "platform/xcb/linux/xcb_extension_libraries.h"

#include "support/log.h"

#include <QCoreApplication>

#include <xcb/xcbext.h>
// xcb/xkb.h names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace vl::platform {

namespace {

const support::Log& inputMonitorLog()
{
    static const support::Log instance(QStringLiteral("input-monitor"));
    return instance;
}

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* pointer) const
    {
        if (pointer)
            Free(pointer);
    }
};
using XkbContext = std::unique_ptr<xkb_context, Deleter<xkb_context, xkb_context_unref>>;
using XkbKeymap = std::unique_ptr<xkb_keymap, Deleter<xkb_keymap, xkb_keymap_unref>>;
using XkbState = std::unique_ptr<xkb_state, Deleter<xkb_state, xkb_state_unref>>;

QString utf8OfKey(xkb_state* state, xkb_keycode_t keycode)
{
    char buffer[64];
    const int length = xkb_state_key_get_utf8(state, keycode, buffer, sizeof buffer);
    return length > 0 ? QString::fromUtf8(buffer, std::min<int>(length, sizeof buffer - 1)) : QString();
}

QString utf8OfKeysym(xkb_keysym_t keysym)
{
    char buffer[16];
    const int length = xkb_keysym_to_utf8(keysym, buffer, sizeof buffer);
    // The length counts the terminating zero.
    return length > 1 ? QString::fromUtf8(buffer, length - 1) : QString();
}

X11RecordHub::WakeWrite wakeReader = &::write;

// Keyboard changes the reader has heard of but not yet taken in; beyond this many the oldest are
// taken in at once, so that a burst of layout switches with no key pressed stays bounded.
constexpr std::size_t kMaxPendingChanges = 64;

// The XKB events share one header: the extension's event code, then the XKB event type.
struct XkbEventHeader {
    uint8_t response_type;
    uint8_t xkbType;
    uint16_t sequence;
    xcb_timestamp_t time;
    uint8_t deviceID;
};

// Whether a change the server made at `change` came before (or with) an event at `event`, on the
// 32-bit millisecond clock that wraps. An event without a time takes every change in.
bool changeReaches(xcb_timestamp_t change, xcb_timestamp_t event)
{
    return event == XCB_CURRENT_TIME || static_cast<int32_t>(event - change) >= 0;
}

// A change of the server's keyboard that came without a recorded key: the keymap was replaced or
// changed, or the layout group was set by a request (a layout switcher, an input method).
struct KeyboardChange {
    xcb_timestamp_t time = 0;
    bool keymap = false;
    int16_t baseGroup = 0;
    int16_t latchedGroup = 0;
    uint8_t lockedGroup = 0;
};

} // namespace

// Everything one running recording needs. The reading thread alone touches the keyboard state
// and the time conversion once it runs.
struct X11RecordHub::Session {
    std::unique_ptr<X11Connection> control;
    std::unique_ptr<X11Connection> data;
    xcb_record_context_t context = 0;
    unsigned int enableSequence = 0;
    XkbContext xkbContext;
    XkbKeymap keymap;
    XkbState state;
    int32_t device = -1;
    uint8_t xkbFirstEvent = 0;
    int wakeFd = -1;
    std::atomic<bool> stopping = false;
    // How often the reader's wait ended.
    std::atomic<quint64> wakeUps = 0;
    std::thread reader;

    // The latest key presses, numbered from 1 as recorded: written by the reading thread, read on
    // the main thread.
    static constexpr std::size_t keptPresses = 64;
    mutable std::mutex pressesMutex;
    std::deque<std::pair<quint64, RecordedPress>> presses;
    quint64 pressCount = 0;

    // Reading thread only (the keymap and state above too, once it runs).
    std::deque<KeyboardChange> pendingChanges;
    bool keymapFailed = false;
    std::bitset<256> pressedKeys;
    xcb_keycode_t lastReleasedKey = 0;
    xcb_timestamp_t lastReleaseTime = 0;
    // Drags: moves while button 1 is held, handed over at most once per 10 ms as the farthest
    // point from the press, so the greatest distance travelled is always delivered.
    struct Drag {
        bool buttonDown = false;
        QPoint pressed;
        xcb_timestamp_t lastHandOver = 0;
        std::optional<xcb_motion_notify_event_t> pending;
    } drag;
    // The server's event times on the program's clock.
    X11ServerTimeline timeline;

    ~Session()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    void readControlEvents();
    void takeChangesUpTo(xcb_timestamp_t time);
    void takeGroup(const KeyboardChange& change);
    bool reloadKeymap();
};

// Collects the keyboard changes the server announced on the control connection. Group changes
// that a key press or release made are left out: the state follows the recorded keys itself, and
// taking the server's group after such a key in as well would apply the key twice.
void X11RecordHub::Session::readControlEvents()
{
    xcb_connection_t* connection = control->get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        const auto* header = reinterpret_cast<const XkbEventHeader*>(event);
        if ((event->response_type & 0x7F) == xkbFirstEvent && header->deviceID == device) {
            KeyboardChange change;
            change.time = header->time;
            bool relevant = false;
            switch (header->xkbType) {
            case XCB_XKB_NEW_KEYBOARD_NOTIFY:
            case XCB_XKB_MAP_NOTIFY:
                change.keymap = true;
                // One reload serves changes that follow each other with no key between them.
                relevant = pendingChanges.empty() || !pendingChanges.back().keymap;
                break;
            case XCB_XKB_STATE_NOTIFY: {
                const auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
                if (state->eventType == 0) {
                    change.baseGroup = state->baseGroup;
                    change.latchedGroup = state->latchedGroup;
                    change.lockedGroup = state->lockedGroup;
                    relevant = true;
                }
                break;
            }
            default:
                break;
            }
            if (relevant)
                pendingChanges.push_back(change);
        }
        std::free(event);
    }
    while (pendingChanges.size() > kMaxPendingChanges)
        takeChangesUpTo(pendingChanges.front().time);
}

// Takes in, before an event at `time`, the changes the server made before it. A replaced keymap is
// read again whole, with the server's current group; else the latest group set counts.
void X11RecordHub::Session::takeChangesUpTo(xcb_timestamp_t time)
{
    bool reload = keymapFailed;
    std::optional<KeyboardChange> group;
    while (!pendingChanges.empty() && changeReaches(pendingChanges.front().time, time)) {
        const KeyboardChange& change = pendingChanges.front();
        if (change.keymap)
            reload = true;
        else
            group = change;
        pendingChanges.pop_front();
    }
    if (reload) {
        keymapFailed = !reloadKeymap();
        if (!keymapFailed)
            return;
    }
    if (group)
        takeGroup(*group);
}

// The server's group, base, latched and locked, with the modifiers the recorded keys set.
void X11RecordHub::Session::takeGroup(const KeyboardChange& change)
{
    xkb_state* current = state.get();
    xkb_state_update_mask(current, xkb_state_serialize_mods(current, XKB_STATE_MODS_DEPRESSED),
                          xkb_state_serialize_mods(current, XKB_STATE_MODS_LATCHED),
                          xkb_state_serialize_mods(current, XKB_STATE_MODS_LOCKED),
                          static_cast<xkb_layout_index_t>(change.baseGroup),
                          static_cast<xkb_layout_index_t>(change.latchedGroup),
                          static_cast<xkb_layout_index_t>(change.lockedGroup));
}

// Reads the server's keymap again and starts a state on it: the keys held now are held in it (so
// that releasing them lets go of their modifiers), the locks and the group are the server's. On
// failure the previous keymap stays, and the next event tries again.
bool X11RecordHub::Session::reloadKeymap()
{
    xcb_connection_t* connection = control->get();
    XkbKeymap newKeymap(
        xkb_x11_keymap_new_from_device(xkbContext.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    XkbState server(newKeymap ? xkb_x11_state_new_from_device(newKeymap.get(), connection, device) : nullptr);
    XkbState fresh(newKeymap ? xkb_state_new(newKeymap.get()) : nullptr);
    if (!newKeymap || !server || !fresh) {
        // Once per failing stretch, not at every key.
        if (!keymapFailed)
            inputMonitorLog().error(QStringLiteral("keymap failed step=reload"));
        return false;
    }
    for (std::size_t keycode = 0; keycode < pressedKeys.size(); ++keycode) {
        if (pressedKeys.test(keycode))
            xkb_state_update_key(fresh.get(), xkb_keycode_t(keycode), XKB_KEY_DOWN);
    }
    xkb_state_update_mask(fresh.get(), xkb_state_serialize_mods(fresh.get(), XKB_STATE_MODS_DEPRESSED),
                          xkb_state_serialize_mods(fresh.get(), XKB_STATE_MODS_LATCHED),
                          xkb_state_serialize_mods(server.get(), XKB_STATE_MODS_LOCKED),
                          xkb_state_serialize_layout(server.get(), XKB_STATE_LAYOUT_DEPRESSED),
                          xkb_state_serialize_layout(server.get(), XKB_STATE_LAYOUT_LATCHED),
                          xkb_state_serialize_layout(server.get(), XKB_STATE_LAYOUT_LOCKED));
    state = std::move(fresh);
    keymap = std::move(newKeymap);
    return true;
}

X11RecordHub::X11RecordHub(const QString& display, const support::Clock& clock, SyntheticEventLedger& ledger)
    : m_display(display)
    , m_clock(clock)
    , m_ledger(ledger)
{
}

void X11RecordHub::setWakeWriteForTesting(WakeWrite write)
{
    wakeReader = write ? write : &::write;
}

X11RecordHub::~X11RecordHub()
{
    m_subscribers.clear();
    stop();
}

bool X11RecordHub::isSubscribed(const Subscriber* subscriber) const
{
    return std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) != m_subscribers.end();
}

bool X11RecordHub::subscribe(Subscriber* subscriber)
{
    if (isSubscribed(subscriber))
        return true;
    if (!m_session && !start())
        return false;
    m_subscribers.push_back(subscriber);
    return true;
}

void X11RecordHub::unsubscribe(Subscriber* subscriber)
{
    std::erase(m_subscribers, subscriber);
    if (m_subscribers.empty())
        stop();
}

SystemInputTimes X11RecordHub::systemInputTimes() const
{
    auto read = [](const std::atomic<qint64>& value) -> std::optional<std::chrono::milliseconds> {
        const qint64 time = value.load();
        if (time == noTime)
            return std::nullopt;
        return std::chrono::milliseconds(time);
    };
    return {read(m_lastKeyDown), read(m_lastLeftDown), read(m_lastRightDown)};
}

bool X11RecordHub::start()
{
    if (m_session)
        return true;
    auto session = std::make_unique<Session>();
    session->control = std::make_unique<X11Connection>(m_display);
    session->data = std::make_unique<X11Connection>(m_display);
    if (!session->control->isUsable() || !session->data->isUsable()) {
        inputMonitorLog().error(QStringLiteral("x11-connect failed display=%1").arg(m_display));
        return false;
    }
    xcb_connection_t* control = session->control->get();
    // The server's time now, before any other event is selected on this connection: without it the
    // first event's time would be the moment it was read, late by however long the reader waited
    // for the processor.
    if (const auto now = X11ServerTimeline::serverTime(control, session->control->root()))
        session->timeline.seed(*now, m_clock.elapsed());
    const xcb::RecordLibrary* record = xcb::recordLibrary();
    if (!record || !session->control->hasExtension(record->id)) {
        inputMonitorLog().error(QStringLiteral("record-extension missing"));
        return false;
    }
    if (!xkb_x11_setup_xkb_extension(control, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                     &session->xkbFirstEvent, nullptr)) {
        inputMonitorLog().error(QStringLiteral("xkb-extension missing"));
        return false;
    }
    const int32_t device = xkb_x11_get_core_keyboard_device_id(control);
    if (device < 0) {
        inputMonitorLog().error(QStringLiteral("keyboard-device missing"));
        return false;
    }
    session->device = device;
    // Heard before the keymap is read, so that no change falls between the reading and the
    // listening: a replaced or changed keymap, and the layout group (only its changes, not every
    // modifier key).
    {
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
                                | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        const uint16_t wholeEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
                                  | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS
                                  | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
                                  | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events_details_t details{};
        details.affectState = XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH
                              | XCB_XKB_STATE_PART_GROUP_LOCK;
        details.stateDetails = details.affectState;
        const xcb_void_cookie_t selected =
            xcb_xkb_select_events_aux_checked(control, xcb_xkb_device_spec_t(device), events, 0, wholeEvents,
                                              mapParts, mapParts, &details);
        if (xcb_generic_error_t* error = xcb_request_check(control, selected)) {
            inputMonitorLog().error(QStringLiteral("xkb-events failed code=%1").arg(error->error_code));
            free(error);
            return false;
        }
    }
    session->xkbContext.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!session->xkbContext) {
        inputMonitorLog().error(QStringLiteral("keymap failed step=context"));
        return false;
    }
    session->keymap.reset(
        xkb_x11_keymap_new_from_device(session->xkbContext.get(), control, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!session->keymap) {
        inputMonitorLog().error(QStringLiteral("keymap failed step=keymap"));
        return false;
    }
    session->state.reset(xkb_x11_state_new_from_device(session->keymap.get(), control, device));
    if (!session->state) {
        inputMonitorLog().error(QStringLiteral("keymap failed step=state"));
        return false;
    }

    session->context = xcb_generate_id(control);
    xcb_record_range_t range;
    std::memset(&range, 0, sizeof range);
    range.device_events.first = XCB_KEY_PRESS;
    range.device_events.last = XCB_MOTION_NOTIFY;
    // The markers of whenCaughtUp: requests that do nothing, sent on the control connection and
    // recorded in their place among the device events.
    range.core_requests.first = XCB_NO_OPERATION;
    range.core_requests.last = XCB_NO_OPERATION;
    const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    const xcb_void_cookie_t created =
        record->createContextChecked(control, session->context, 0, 1, 1, &clients, &range);
    if (xcb_generic_error_t* error = xcb_request_check(control, created)) {
        inputMonitorLog().error(QStringLiteral("record-context failed code=%1").arg(error->error_code));
        free(error);
        return false;
    }
    session->enableSequence = record->enableContext(session->data->get(), session->context).sequence;
    xcb_flush(session->data->get());
    session->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (session->wakeFd < 0) {
        inputMonitorLog().error(QStringLiteral("monitor-wake failed errno=%1").arg(errno));
        record->freeContext(control, session->context);
        xcb_flush(control);
        return false;
    }

    m_context = new QObject;
    const quint64 generation = ++m_generation;
    QObject* context = m_context;
    Session* raw = session.get();

    raw->reader = std::thread([this, raw, context, generation] {
        xcb_connection_t* data = raw->data->get();
        xcb_connection_t* control = raw->control->get();
        // Whose requests are the markers: every client's no-operation requests are recorded.
        const uint32_t markerBase = xcb_get_setup(control)->resource_id_base;

        auto toClock = [&](xcb_timestamp_t serverTime) {
            return raw->timeline.toClock(serverTime, m_clock.elapsed());
        };

        auto modifiers = [&]() {
            xkb_state* state = raw->state.get();
            InputModifiers result;
            auto active = [&](const char* name) {
                return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
            };
            if (active(XKB_MOD_NAME_SHIFT))
                result |= InputModifier::shift;
            if (active(XKB_MOD_NAME_CAPS))
                result |= InputModifier::capsLock;
            if (active(XKB_MOD_NAME_CTRL))
                result |= InputModifier::control;
            if (active(XKB_MOD_NAME_ALT))
                result |= InputModifier::option;
            if (active(XKB_MOD_NAME_LOGO))
                result |= InputModifier::command;
            return result;
        };

        auto handleKey = [&](const xcb_key_press_event_t* raw_event, KeyEventKind kind) {
            raw->takeChangesUpTo(raw_event->time);
            xkb_state* state = raw->state.get();
            xkb_keymap* keymap = raw->keymap.get();
            const xcb_keycode_t keycode = raw_event->detail;
            KeyEvent event;
            event.kind = kind;
            event.modifiers = modifiers();
            event.characters = utf8OfKey(state, keycode);
            const xkb_layout_index_t layout = xkb_state_key_get_layout(state, keycode);
            const xkb_keysym_t* symbols = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout == XKB_LAYOUT_INVALID ? 0 : layout,
                                                               0, &symbols);
            const xkb_keysym_t base = count > 0 ? symbols[0] : XKB_KEY_NoSymbol;
            // A key without a stored code of its own gets a local one, so that the key display
            // can still write what the layout types on it.
            event.keyCode = xkbKeyCode(keymap, xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE), keycode)
                                .value_or(KeyEvent::unknownKeyCode);
            event.charactersIgnoringModifiers = utf8OfKeysym(base);
            event.timestamp = toClock(raw_event->time);
            if (kind == KeyEventKind::down) {
                {
                    const std::lock_guard lock(raw->pressesMutex);
                    raw->presses.emplace_back(++raw->pressCount, RecordedPress{keycode, raw_event->state});
                    if (raw->presses.size() > Session::keptPresses)
                        raw->presses.pop_front();
                }
                event.isRepeat = raw->pressedKeys.test(keycode)
                                 || (raw->lastReleasedKey == keycode && raw->lastReleaseTime == raw_event->time);
                raw->pressedKeys.set(keycode);
                if (event.timestamp)
                    m_lastKeyDown.store(event.timestamp->count());
            } else {
                raw->pressedKeys.reset(keycode);
                raw->lastReleasedKey = keycode;
                raw->lastReleaseTime = raw_event->time;
            }
            // A modifier key reports itself held once it is down, as the desktop shows it.
            xkb_state_update_key(state, keycode, kind == KeyEventKind::down ? XKB_KEY_DOWN : XKB_KEY_UP);
            if (kind == KeyEventKind::down)
                event.modifiers |= modifiers() & ~InputModifiers(InputModifier::capsLock);
            event.isSynthetic = m_ledger.takeMatching(keycode, kind);
            QMetaObject::invokeMethod(
                context, [this, generation, event] { deliverOnMainThread(generation, event); }, Qt::QueuedConnection);
        };

        auto handOverDrag = [&](const xcb_motion_notify_event_t& motion) {
            PointerEvent event;
            event.kind = PointerEventKind::dragged;
            event.position = QPoint(motion.root_x, motion.root_y);
            event.modifiers = modifiers();
            event.timestamp = toClock(motion.time);
            raw->drag.lastHandOver = motion.time;
            QMetaObject::invokeMethod(
                context, [this, generation, event] { deliverOnMainThread(generation, event); }, Qt::QueuedConnection);
        };
        auto flushDrag = [&] {
            if (raw->drag.pending)
                handOverDrag(*std::exchange(raw->drag.pending, std::nullopt));
        };
        auto handleMotion = [&](const xcb_motion_notify_event_t* motion) {
            if (!raw->drag.buttonDown)
                return;
            auto distance = [&](const xcb_motion_notify_event_t& m) {
                return std::hypot(double(m.root_x - raw->drag.pressed.x()), double(m.root_y - raw->drag.pressed.y()));
            };
            if (!raw->drag.pending || distance(*motion) >= distance(*raw->drag.pending))
                raw->drag.pending = *motion;
            if (xcb_timestamp_t(motion->time - raw->drag.lastHandOver) >= 10)
                flushDrag();
        };

        auto handleButton = [&](const xcb_button_press_event_t* raw_event, PointerEventKind kind) {
            // Buttons 4 to 7 are the scroll wheel's steps, not clicks.
            if (raw_event->detail >= 4 && raw_event->detail <= 7)
                return;
            if (raw_event->detail == 1) {
                // The farthest point of a drag comes before its release.
                flushDrag();
                raw->drag.buttonDown = kind == PointerEventKind::down;
                raw->drag.pressed = QPoint(raw_event->root_x, raw_event->root_y);
                raw->drag.lastHandOver = raw_event->time;
            }
            raw->takeChangesUpTo(raw_event->time);
            PointerEvent event;
            event.kind = kind;
            event.buttonNumber = raw_event->detail;
            event.button = raw_event->detail == 1   ? PointerButton::left
                           : raw_event->detail == 3 ? PointerButton::right
                                                    : PointerButton::other;
            event.position = QPoint(raw_event->root_x, raw_event->root_y);
            event.modifiers = modifiers();
            event.timestamp = toClock(raw_event->time);
            if (kind == PointerEventKind::down && event.timestamp) {
                if (event.button == PointerButton::left)
                    m_lastLeftDown.store(event.timestamp->count());
                else if (event.button == PointerButton::right)
                    m_lastRightDown.store(event.timestamp->count());
            }
            QMetaObject::invokeMethod(
                context, [this, generation, event] { deliverOnMainThread(generation, event); }, Qt::QueuedConnection);
        };

        // The keyboard changes come on the control connection, the recorded events on the data
        // connection. A change the server flushed before a recorded event is in the control
        // socket by the time that event is read, so the control connection is read after each
        // batch of recorded events and before any of them is handled; each event then takes in
        // the changes made before its time.
        pollfd fds[3] = {{xcb_get_file_descriptor(data), POLLIN, 0},
                         {raw->wakeFd, POLLIN, 0},
                         {xcb_get_file_descriptor(control), POLLIN, 0}};
        bool lost = false;
        while (true) {
            raw->readControlEvents();
            if (xcb_connection_has_error(control)) {
                lost = true;
                break;
            }
            // Replies already read into xcb's queue first; then wait for more or for stop.
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            bool ended = false;
            while (xcb_poll_for_reply(data, raw->enableSequence, &reply, &error)) {
                if (error) {
                    free(error);
                    error = nullptr;
                    ended = true;
                    break;
                }
                if (!reply)
                    break;
                auto* record = static_cast<xcb_record_enable_context_reply_t*>(reply);
                if (record->category == 0) { // from the server: the recorded device events
                    raw->readControlEvents();
                    const uint8_t* bytes = xcb::recordLibrary()->enableContextData(record);
                    const int length = xcb::recordLibrary()->enableContextDataLength(record);
                    for (int at = 0; at + 32 <= length; at += 32) {
                        const auto* event = reinterpret_cast<const xcb_generic_event_t*>(bytes + at);
                        switch (event->response_type & 0x7F) {
                        case XCB_KEY_PRESS:
                            handleKey(reinterpret_cast<const xcb_key_press_event_t*>(event), KeyEventKind::down);
                            break;
                        case XCB_KEY_RELEASE:
                            handleKey(reinterpret_cast<const xcb_key_press_event_t*>(event), KeyEventKind::up);
                            break;
                        case XCB_MOTION_NOTIFY:
                            handleMotion(reinterpret_cast<const xcb_motion_notify_event_t*>(event));
                            break;
                        case XCB_BUTTON_PRESS:
                            handleButton(reinterpret_cast<const xcb_button_press_event_t*>(event), PointerEventKind::down);
                            break;
                        case XCB_BUTTON_RELEASE:
                            handleButton(reinterpret_cast<const xcb_button_press_event_t*>(event), PointerEventKind::up);
                            break;
                        default:
                            break;
                        }
                    }
                } else if (record->category == 1 && record->xid_base == markerBase) { // our markers
                    const uint8_t* bytes = xcb::recordLibrary()->enableContextData(record);
                    const int length = xcb::recordLibrary()->enableContextDataLength(record);
                    // Requests one after the other, each as long as its length field says (a
                    // no-operation request is one unit of four bytes).
                    for (int at = 0; at + 4 <= length;) {
                        const int units = bytes[at + 2] | (bytes[at + 3] << 8);
                        if (bytes[at] == XCB_NO_OPERATION) {
                            quint64 pressesBefore = 0;
                            {
                                const std::lock_guard lock(raw->pressesMutex);
                                pressesBefore = raw->pressCount;
                            }
                            QMetaObject::invokeMethod(
                                context,
                                [this, generation, pressesBefore] { caughtUpOnMainThread(generation, pressesBefore); },
                                Qt::QueuedConnection);
                        }
                        at += std::max(units, 1) * 4;
                    }
                } else if (record->category == 5) { // end of data: the context was disabled
                    ended = true;
                }
                free(reply);
                reply = nullptr;
                if (ended)
                    break;
            }
            if (ended || xcb_connection_has_error(data)) {
                lost = true;
                break;
            }
            // The reader sleeps until the server sends something or stop() wakes it through the
            // wake-up descriptor (or, when that write fails, by shutting the data connection).
            if (raw->stopping.load())
                break;
            const int ready = ::poll(fds, 3, -1);
            raw->wakeUps.fetch_add(1);
            if (ready < 0 && errno != EINTR) {
                lost = true;
                break;
            }
            if ((fds[1].revents & POLLIN) || raw->stopping.load())
                break;
            if ((fds[0].revents | fds[2].revents) & (POLLERR | POLLHUP)) {
                lost = true;
                break;
            }
        }
        if (lost) {
            QMetaObject::invokeMethod(context, [this, generation] { lostOnMainThread(generation); }, Qt::QueuedConnection);
        }
    });
    m_session = std::move(session);
    return true;
}

void X11RecordHub::stop()
{
    if (!m_session)
        return;
    m_session->stopping.store(true);
    const uint64_t one = 1;
    if (wakeReader(m_session->wakeFd, &one, sizeof one) < 0) {
        inputMonitorLog().error(QStringLiteral("monitor-wake failed errno=%1").arg(errno));
        // The reader sleeps without a timeout: end its wait by ending the data connection's
        // stream, which the recording gives up now anyway.
        ::shutdown(xcb_get_file_descriptor(m_session->data->get()), SHUT_RDWR);
    }
    if (m_session->reader.joinable())
        m_session->reader.join();
    xcb_connection_t* control = m_session->control->get();
    // A session exists only with the library open.
    const xcb::RecordLibrary* record = xcb::recordLibrary();
    record->disableContext(control, m_session->context);
    record->freeContext(control, m_session->context);
    xcb_flush(control);
    m_session.reset();
    // The hand-overs still queued capture this hub, which may be gone by the time they would run:
    // drop them now. The receiver itself goes later, since stop may run inside one of them.
    QCoreApplication::removePostedEvents(m_context);
    m_context->deleteLater();
    m_context = nullptr;
    ++m_generation;
    runCaughtUpWaiters();
}

void X11RecordHub::whenCaughtUp(std::function<void(bool)> done)
{
    if (!done)
        return;
    if (!m_session) {
        done(false);
        return;
    }
    m_caughtUpWaiters.push_back(std::move(done));
    xcb_connection_t* control = m_session->control->get();
    xcb_no_operation(control);
    // The server sends what it recorded when it next sends anything, and a no-operation request
    // has no answer: a request that has one makes the marker go out at once.
    xcb_discard_reply(control, xcb_get_input_focus(control).sequence);
    xcb_flush(control);
}

void X11RecordHub::caughtUpOnMainThread(quint64 generation, quint64 pressesBefore)
{
    if (generation != m_generation || !m_session || m_caughtUpWaiters.empty())
        return;
    const std::function<void(bool)> done = std::move(m_caughtUpWaiters.front());
    m_caughtUpWaiters.pop_front();
    m_caughtUpPresses = pressesBefore;
    done(true);
    m_caughtUpPresses = 0;
}

std::vector<X11RecordHub::RecordedPress> X11RecordHub::pressesBeforeCaughtUp(std::size_t limit) const
{
    std::vector<RecordedPress> found;
    if (!m_session || m_caughtUpPresses == 0)
        return found;
    const std::lock_guard lock(m_session->pressesMutex);
    for (auto at = m_session->presses.rbegin(); at != m_session->presses.rend() && found.size() < limit; ++at) {
        if (at->first <= m_caughtUpPresses)
            found.push_back(at->second);
    }
    std::reverse(found.begin(), found.end());
    return found;
}

void X11RecordHub::runCaughtUpWaiters()
{
    // Each may subscribe or wait again; those wait for the next recording.
    std::deque<std::function<void(bool)>> waiters = std::exchange(m_caughtUpWaiters, {});
    for (const std::function<void(bool)>& done : waiters)
        done(false);
}

quint64 X11RecordHub::readerWakeUps() const
{
    return m_session ? m_session->wakeUps.load() : 0;
}

template <class Call>
void X11RecordHub::forEachSubscriber(Call call)
{
    // A subscriber may stop (or start) monitors while it handles an event.
    const std::vector<Subscriber*> subscribers = m_subscribers;
    for (Subscriber* subscriber : subscribers) {
        if (isSubscribed(subscriber))
            call(subscriber);
    }
}

void X11RecordHub::deliverOnMainThread(quint64 generation, const KeyEvent& event)
{
    if (generation != m_generation || !m_session)
        return;
    forEachSubscriber([&](Subscriber* subscriber) { subscriber->recordedKey(event); });
}

void X11RecordHub::deliverOnMainThread(quint64 generation, const PointerEvent& event)
{
    if (generation != m_generation || !m_session)
        return;
    forEachSubscriber([&](Subscriber* subscriber) { subscriber->recordedPointer(event); });
}

void X11RecordHub::lostOnMainThread(quint64 generation)
{
    if (generation != m_generation || !m_session)
        return;
    inputMonitorLog().error(QStringLiteral("record-stream ended"));
    const std::vector<Subscriber*> subscribers = m_subscribers;
    m_subscribers.clear();
    stop();
    for (Subscriber* subscriber : subscribers)
        subscriber->recordingLost();
}

} // namespace vl::platform
