#pragma once

// The panel on an X11 desktop: Qt's tool-window flags, plus what EWMH offers beyond them: the
// window on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF, sticky), kept out of task bars and
// pagers, and activated the way a window manager lets a window take the keyboard: its
// _NET_WM_USER_TIME (on Qt's user-time window too) set to the key press's server time before it
// maps, then a _NET_ACTIVE_WINDOW request with source "application" and that time once the
// window manager manages it. Without a key press time, the server's current time stands in (a
// probe property change on a window of its own). The panel has the keyboard, as Qt tells it,
// only once the server has given it the keyboard.
#include "platform/panel/panel_window_system.h"

#include <QObject>

#include <memory>

namespace vl::platform {

class X11PanelWindowSystem final : public PanelWindowSystem {
public:
    // None when the display cannot be reached.
    static std::unique_ptr<X11PanelWindowSystem> connect();
    ~X11PanelWindowSystem() override;

    void prepare(QWidget& window) override;
    QRect availableGeometryAtPointer() const override;
    void activate(QWidget& window, std::optional<quint32> userTime) override;

    // The server's current time (a property change's timestamp); 0 when it cannot be read.
    quint32 serverTime() const;

    // The backend's own connection to the server (shared with pending activations).
    struct Connection;

private:
    class ActivationRequests;

    explicit X11PanelWindowSystem(std::shared_ptr<Connection> connection);

    std::shared_ptr<Connection> m_x;
    std::unique_ptr<ActivationRequests> m_requests;
};

} // namespace vl::platform
