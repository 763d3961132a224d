#include "platform/windowing/linux/x11_transparent_windows.h"

#include "platform/xcb/linux/xcb_reply.h"

#include <xcb/xcb.h>

#include <QByteArray>

#include <vector>

namespace vl::platform {

QSet<quint32> x11FullyTransparentWindows(const QString& displayName)
{
    QSet<quint32> transparent;
    const QByteArray name = displayName.toLocal8Bit();
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return transparent;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (screens.rem) {
        const xcb_atom_t clients = xcb::internAtom(c, "_NET_CLIENT_LIST");
        const xcb_atom_t opacity = xcb::internAtom(c, "_NET_WM_WINDOW_OPACITY");
        auto list = xcb::own(xcb_get_property_reply(
            c, xcb_get_property(c, 0, screens.data->root, clients, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (list && list->format == 32 && opacity != XCB_ATOM_NONE) {
            const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
            const int count = xcb_get_property_value_length(list.get()) / 4;
            std::vector<xcb_get_property_cookie_t> values;
            std::vector<xcb_get_window_attributes_cookie_t> states;
            for (int i = 0; i < count; ++i) {
                values.push_back(xcb_get_property(c, 0, windows[i], opacity, XCB_ATOM_CARDINAL, 0, 1));
                states.push_back(xcb_get_window_attributes(c, windows[i]));
            }
            for (int i = 0; i < count; ++i) {
                auto value = xcb::own(xcb_get_property_reply(c, values[size_t(i)], nullptr));
                auto state = xcb::own(xcb_get_window_attributes_reply(c, states[size_t(i)], nullptr));
                if (!value || value->format != 32 || xcb_get_property_value_length(value.get()) < 4 || !state
                    || state->map_state != XCB_MAP_STATE_VIEWABLE)
                    continue;
                if (*static_cast<const uint32_t*>(xcb_get_property_value(value.get())) == 0)
                    transparent.insert(windows[i]);
            }
        }
    }
    xcb_disconnect(c);
    return transparent;
}

} // namespace vl::platform
