#include "platform/input/linux/x11_keyboard_layout.h"

#include "platform/input/linux/x11_connection.h"
#include "platform/input/linux/xkb_keyboard_layout.h"

#include "support/log.h"

#include <QSocketNotifier>

// xcb/xkb.h names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

namespace vl::platform {

namespace {

const support::Log& layoutLog()
{
    static const support::Log instance(QStringLiteral("keyboard-layout"));
    return instance;
}

// The XKB events share one header: the extension's event code, then the XKB event type.
struct XkbAnyEvent {
    uint8_t response_type;
    uint8_t xkbType;
    uint16_t sequence;
    xcb_timestamp_t time;
    uint8_t deviceID;
};

} // namespace

struct X11KeyboardLayout::Connection {
    std::unique_ptr<X11Connection> x11;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    int32_t device = -1;
    uint8_t firstEvent = 0;
    quint32 group = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection()
    {
        notifier.reset();
        if (keymap)
            xkb_keymap_unref(keymap);
        if (context)
            xkb_context_unref(context);
    }
};

X11KeyboardLayout::X11KeyboardLayout(const QString& display)
    : m_display(display)
{
}

X11KeyboardLayout::~X11KeyboardLayout() = default;

bool X11KeyboardLayout::ensureKeymap() const
{
    if (m_connection && xcb_connection_has_error(m_connection->x11->get()))
        m_connection.reset();
    if (!m_connection) {
        auto connection = std::make_unique<Connection>();
        connection->x11 = std::make_unique<X11Connection>(m_display);
        if (!connection->x11->isUsable())
            return false;
        xcb_connection_t* x11 = connection->x11->get();
        uint8_t firstEvent = 0;
        if (!xkb_x11_setup_xkb_extension(x11, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                         XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent,
                                         nullptr)) {
            layoutLog().error(QStringLiteral("xkb-extension missing"));
            return false;
        }
        connection->firstEvent = firstEvent;
        connection->device = xkb_x11_get_core_keyboard_device_id(x11);
        if (connection->device < 0)
            return false;
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY
                                | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        const uint16_t mapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
                                  | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS
                                  | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
                                  | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        xcb_xkb_select_events(x11, connection->device, events, 0, events, mapParts, mapParts, nullptr);
        xcb_flush(x11);
        connection->context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!connection->context)
            return false;
        connection->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x11), QSocketNotifier::Read);
        QObject::connect(connection->notifier.get(), &QSocketNotifier::activated, connection->notifier.get(),
                         [this] { readEvents(); });
        m_connection = std::move(connection);
    }
    readEvents();
    if (xcb_connection_has_error(m_connection->x11->get())) {
        layoutLog().error(QStringLiteral("connection lost"));
        m_connection.reset();
        return false;
    }
    if (!m_connection->keymap) {
        xcb_connection_t* x11 = m_connection->x11->get();
        m_connection->keymap = xkb_x11_keymap_new_from_device(m_connection->context, x11, m_connection->device,
                                                              XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (!m_connection->keymap) {
            layoutLog().error(QStringLiteral("keymap failed step=keymap"));
            return false;
        }
        xkb_state* state = xkb_x11_state_new_from_device(m_connection->keymap, x11, m_connection->device);
        if (!state) {
            layoutLog().error(QStringLiteral("keymap failed step=state"));
            return false;
        }
        m_connection->group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
        xkb_state_unref(state);
    }
    return true;
}

void X11KeyboardLayout::readEvents() const
{
    if (!m_connection)
        return;
    xcb_connection_t* x11 = m_connection->x11->get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(x11)) {
        if ((event->response_type & 0x7F) == m_connection->firstEvent) {
            const auto* any = reinterpret_cast<const XkbAnyEvent*>(event);
            if (any->deviceID == m_connection->device) {
                switch (any->xkbType) {
                case XCB_XKB_STATE_NOTIFY:
                    m_connection->group = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event)->group;
                    break;
                case XCB_XKB_NEW_KEYBOARD_NOTIFY:
                case XCB_XKB_MAP_NOTIFY:
                    // Read again at the next lookup.
                    if (m_connection->keymap) {
                        xkb_keymap_unref(m_connection->keymap);
                        m_connection->keymap = nullptr;
                    }
                    break;
                default:
                    break;
                }
            }
        }
        std::free(event);
    }
}

std::optional<QString> X11KeyboardLayout::characters(quint16 keyCode, InputModifiers modifiers) const
{
    if (!ensureKeymap())
        return std::nullopt;
    return xkbCharacters(m_connection->keymap, m_connection->group, keyCode, modifiers);
}

std::optional<quint16> X11KeyboardLayout::printScreenKeyCode() const
{
    if (!ensureKeymap())
        return std::nullopt;
    return xkbPrintScreenKeyCode(m_connection->keymap, m_connection->group);
}

std::optional<quint32> X11KeyboardLayout::activeGroup() const
{
    if (!ensureKeymap())
        return std::nullopt;
    return m_connection->group;
}

} // namespace vl::platform
