#include "platform/input/linux/x11_connection.h"

namespace vl::platform {

X11Connection::X11Connection(const QString& display)
{
    int screenNumber = 0;
    const QByteArray name = display.toLocal8Bit();
    m_connection = xcb_connect(display.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
        if (index == screenNumber) {
            m_root = screens.data->root;
            break;
        }
    }
}

X11Connection::~X11Connection()
{
    // xcb_disconnect also frees a connection that failed to open.
    xcb_disconnect(m_connection);
}

bool X11Connection::isUsable() const
{
    return m_connection && !xcb_connection_has_error(m_connection) && m_root != XCB_NONE;
}

bool X11Connection::hasExtension(xcb_extension_t* extension) const
{
    if (!isUsable())
        return false;
    const xcb_query_extension_reply_t* reply = xcb_get_extension_data(m_connection, extension);
    return reply && reply->present;
}

} // namespace vl::platform
