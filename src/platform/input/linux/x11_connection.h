#pragma once

// One connection to an X server with its default screen's root window. Each input object opens
// its own, so that a blocking read or a grab on one never holds up another.
#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>

namespace vl::platform {

class X11Connection {
public:
    // `display` empty: $DISPLAY.
    explicit X11Connection(const QString& display);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Connected and without error.
    bool isUsable() const;
    xcb_connection_t* get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    // Whether the server has the extension (the extension's xcb_extension_t).
    bool hasExtension(xcb_extension_t* extension) const;

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
};

} // namespace vl::platform
