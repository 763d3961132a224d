#pragma once

// Overlay windows on an X11 desktop: Qt's flags (an override-redirect window, which the window
// manager neither frames, focuses nor files on one workspace), an input shape emptied through
// XFixes so that every click goes to the window below, raised over the other windows each time
// it is brought to the front. A compositing manager is running while some client owns the
// selection _NET_WM_CM_S<screen>. Reduced motion is the desktop's animation switch
// (org.gnome.desktop.interface enable-animations, through GSettings) when that schema is
// installed; otherwise motion is not reduced.
#include "platform/overlay/overlay_window_system.h"

#include <memory>

namespace vl::platform {

class X11OverlayWindowSystem final : public OverlayWindowSystem {
public:
    // None without a display name. The connection of its own opens with the first overlay
    // prepared or asked about; a display that cannot be reached then leaves the overlays to Qt
    // (no compositor, Qt's own empty input shape).
    static std::unique_ptr<X11OverlayWindowSystem> connect();
    ~X11OverlayWindowSystem() override;

    void prepare(QWidget& window) override;
    void orderFront(QWidget& window) override;
    bool hasCompositor() const override;
    bool reducesMotion() const override;
    void setTakesPointer(QWidget& window, bool takes) override;

    struct Connection;

private:
    X11OverlayWindowSystem();
    // The connection, opened at the first call.
    Connection& x() const;

    mutable std::unique_ptr<Connection> m_x;
};

// Whether a compositing manager draws the X display Qt runs on (it owns _NET_WM_CM_S<screen>); no
// when Qt does not run on X11. Answered by the program's one watch of the selection
// (X11CompositingWatch), which follows the manager as it comes and goes.
bool x11DisplayComposites();

} // namespace vl::platform
