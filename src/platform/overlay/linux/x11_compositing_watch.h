#pragma once

// The program's one watch of the compositing manager on the X display Qt runs on: the manager is
// whoever owns the selection _NET_WM_CM_S<screen>. The owner is read once, then followed through
// XFixes' selection notices on Qt's own connection (no connection or round trip of its own per
// question), and each change is told to DesktopCompositing's followers. Main thread only.
#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

namespace vl::platform {

class X11CompositingWatch final : public QAbstractNativeEventFilter {
public:
    // The watch, made at the first call and kept for the process; none where Qt does not run on
    // X11 or the display lacks XFixes.
    static X11CompositingWatch* shared();

    // Whether a compositing manager owns the selection now, as last told by the server.
    bool composites() const { return m_composites; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    X11CompositingWatch() = default;
    bool start();

    xcb_connection_t* m_connection = nullptr;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    uint8_t m_selectionNotify = 0;
    bool m_composites = false;
};

} // namespace vl::platform
