#include "app/x11/keyboard_hand.h"

#include "platform/input/linux/x11_keymap.h"
#include "platform/xcb/linux/xcb_extension_libraries.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <QHash>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <memory>

namespace vl::test {

namespace {

// The X Input extension of protocol 1, whose ListInputDevices names the devices (libxcb-xinput
// is not at hand here: the request is small enough to send by hand).
xcb_extension_t handInputExtension = {"XInputExtension", 0};

constexpr std::uint8_t listInputDevicesOpcode = 2;
constexpr std::uint8_t extensionKeyboardUse = 3; // IsXExtensionKeyboard: a slave keyboard
constexpr std::uint8_t deviceKeyPressOffset = 1; // XI_DeviceKeyPress
constexpr std::uint8_t deviceKeyReleaseOffset = 2;

struct ListedDevice {
    std::uint8_t id = 0;
    std::uint8_t use = 0;
    QString name;
};

std::vector<ListedDevice> listInputDevices(xcb_connection_t* connection, QString& error)
{
    struct Request {
        std::uint8_t major = 0;
        std::uint8_t minor = listInputDevicesOpcode;
        std::uint16_t length = 1;
    } request;
    // As generated requests go: two leading parts for xcb's own use, the request, its padding.
    iovec parts[4] = {};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    xcb_protocol_request_t protocol = {2, &handInputExtension, listInputDevicesOpcode, 0};
    const unsigned int sequence = xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol);
    xcb_generic_error_t* failure = nullptr;
    auto* reply = static_cast<std::uint8_t*>(xcb_wait_for_reply(connection, sequence, &failure));
    std::vector<ListedDevice> devices;
    if (!reply) {
        error = QStringLiteral("ListInputDevices failed");
        free(failure);
        return devices;
    }
    std::unique_ptr<std::uint8_t, decltype(&free)> owned(reply, &free);
    const std::uint32_t words = *reinterpret_cast<std::uint32_t*>(reply + 4);
    const std::size_t size = 32 + std::size_t(words) * 4;
    const std::uint8_t count = reply[8];
    std::size_t at = 32;
    int classes = 0;
    for (int index = 0; index < count && at + 8 <= size; ++index, at += 8) {
        ListedDevice device;
        device.id = reply[at + 4];
        classes += reply[at + 5];
        device.use = reply[at + 6];
        devices.push_back(device);
    }
    // The class records, each led by its class and its length in bytes.
    for (int index = 0; index < classes && at + 2 <= size; ++index)
        at += std::max<std::uint8_t>(reply[at + 1], 1);
    for (ListedDevice& device : devices) {
        if (at >= size)
            break;
        const std::uint8_t length = reply[at];
        device.name = QString::fromLatin1(reinterpret_cast<const char*>(reply + at + 1),
                                          int(std::min<std::size_t>(length, size - at - 1)));
        at += 1 + length;
    }
    return devices;
}

} // namespace

KeyboardHand::KeyboardHand()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        m_error = QStringLiteral("no X server");
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int index = 0; index < screenNumber && screens.rem; ++index)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(m_connection, &handInputExtension);
    if (!input || !input->present) {
        m_error = QStringLiteral("no X Input extension");
        return;
    }
    m_firstEvent = input->first_event;
    const platform::xcb::TestLibrary* test = platform::xcb::testLibrary();
    if (!test || !xcb_get_extension_data(m_connection, test->id)->present) {
        m_error = QStringLiteral("no XTest extension");
        return;
    }
    QString names;
    for (const ListedDevice& device : listInputDevices(m_connection, m_error)) {
        names += device.name + QLatin1Char(' ');
        if (device.use == extensionKeyboardUse && !device.name.contains(QLatin1String("XTEST")) && m_device == 0)
            m_device = device.id;
    }
    if (m_error.isEmpty() && m_device == 0)
        m_error = QStringLiteral("no keyboard device besides XTest's among: ") + names;
}

KeyboardHand::~KeyboardHand()
{
    if (!m_connection)
        return;
    keepOthersWaiting(false);
    if (isReady()) {
        const std::vector<xcb_keycode_t> held = m_held;
        const platform::xcb::TestLibrary* test = platform::xcb::testLibrary();
        for (xcb_keycode_t key : held)
            free(xcb_request_check(m_connection,
                                   test->fakeInputChecked(m_connection, m_firstEvent + deviceKeyReleaseOffset, key,
                                                          XCB_CURRENT_TIME, m_root, 0, 0, m_device)));
    }
    xcb_disconnect(m_connection);
}

bool KeyboardHand::keepOthersWaiting(bool waiting)
{
    if (!isReady() || waiting == m_othersWaiting)
        return isReady();
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, waiting ? xcb_grab_server_checked(m_connection) : xcb_ungrab_server_checked(m_connection));
    const bool taken = error == nullptr;
    free(error);
    if (taken)
        m_othersWaiting = waiting;
    return taken;
}

bool KeyboardHand::press(std::uint32_t keysym)
{
    return send(keysym, true);
}

bool KeyboardHand::release(std::uint32_t keysym)
{
    return send(keysym, false);
}

bool KeyboardHand::tap(const QString& chord)
{
    std::vector<std::uint32_t> keysyms;
    for (const QString& name : chord.split(u'+')) {
        // xdotool's modifier names, as the left-hand keys.
        static const QHash<QString, QString> modifiers{{QStringLiteral("ctrl"), QStringLiteral("Control_L")},
                                                       {QStringLiteral("control"), QStringLiteral("Control_L")},
                                                       {QStringLiteral("alt"), QStringLiteral("Alt_L")},
                                                       {QStringLiteral("shift"), QStringLiteral("Shift_L")},
                                                       {QStringLiteral("super"), QStringLiteral("Super_L")}};
        const QString symbol = modifiers.value(name.toLower(), name);
        xkb_keysym_t keysym = xkb_keysym_from_name(symbol.toLatin1().constData(), XKB_KEYSYM_NO_FLAGS);
        if (keysym == XKB_KEY_NoSymbol)
            keysym = xkb_keysym_from_name(symbol.toLatin1().constData(), XKB_KEYSYM_CASE_INSENSITIVE);
        if (keysym == XKB_KEY_NoSymbol)
            return false;
        keysyms.push_back(keysym);
    }
    std::size_t pressed = 0;
    while (pressed < keysyms.size() && press(keysyms[pressed]))
        ++pressed;
    bool tapped = !keysyms.empty() && pressed == keysyms.size();
    while (pressed > 0)
        tapped = release(keysyms[--pressed]) && tapped;
    return tapped;
}

bool KeyboardHand::type(const QString& text)
{
    for (const QChar character : text) {
        const bool capital = character.isUpper();
        const xkb_keysym_t keysym = xkb_utf32_to_keysym(capital ? character.toLower().unicode() : character.unicode());
        if (keysym == XKB_KEY_NoSymbol || (capital && !press(XKB_KEY_Shift_L)))
            return false;
        bool typed = press(keysym);
        if (typed)
            typed = release(keysym);
        if (capital)
            typed = release(XKB_KEY_Shift_L) && typed;
        if (!typed)
            return false;
    }
    return true;
}

bool KeyboardHand::send(std::uint32_t keysym, bool down)
{
    if (!isReady())
        return false;
    std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(xcb_key_symbols_alloc(m_connection),
                                                                                  &xcb_key_symbols_free);
    const std::vector<xcb_keycode_t> keycodes = platform::keycodesForBaseKeysym(symbols.get(), keysym);
    if (keycodes.empty())
        return false;
    const xcb_keycode_t key = keycodes.front();
    const platform::xcb::TestLibrary* test = platform::xcb::testLibrary();
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, test->fakeInputChecked(m_connection,
                                             m_firstEvent + (down ? deviceKeyPressOffset : deviceKeyReleaseOffset), key,
                                             XCB_CURRENT_TIME, m_root, 0, 0, m_device));
    if (error) {
        free(error);
        return false;
    }
    if (down)
        m_held.push_back(key);
    else
        m_held.erase(std::remove(m_held.begin(), m_held.end(), key), m_held.end());
    return true;
}

std::vector<int> keysDownOnTheServer()
{
    std::vector<int> down;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) {
        if (auto* keymap = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr)) {
            for (int keycode = 8; keycode < 256; ++keycode) {
                if (keymap->keys[keycode / 8] & (1u << (keycode % 8)))
                    down.push_back(keycode);
            }
            free(keymap);
        }
    }
    xcb_disconnect(connection);
    return down;
}

} // namespace vl::test
