#pragma once

// Opens an X connection for capture. Xvfb refuses the setup of a connection made right after a
// client closed two of its connections (XCB_CONN_ERROR, then the next one is accepted): such a
// refusal is tried once more, so a grab or a take right after another one does not fail.
#include <QByteArray>

#include <xcb/xcb.h>

namespace vl::platform {

// A connection to `displayName` (DISPLAY when empty); check it with xcb_connection_has_error and
// release it with xcb_disconnect either way.
inline xcb_connection_t* connectForCapture(const QByteArray& displayName, int* screenNumber)
{
    const char* name = displayName.isEmpty() ? nullptr : displayName.constData();
    xcb_connection_t* c = xcb_connect(name, screenNumber);
    if (xcb_connection_has_error(c) == XCB_CONN_ERROR) {
        xcb_disconnect(c);
        c = xcb_connect(name, screenNumber);
    }
    return c;
}

} // namespace vl::platform
