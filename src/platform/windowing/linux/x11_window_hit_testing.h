#pragma once

// The window under a point on an X11 desktop, from the server's own stacking order (QueryTree of
// the root, top first): unlike the window manager's client list it includes popup menus and other
// override-redirect windows. A window takes the click when it is viewable, the point lies inside
// it and inside its input shape (SHAPE: an empty input region lets every click through), and it is
// no drag-and-drop feedback window (_NET_WM_WINDOW_TYPE_DND). A window manager's frame stands for
// the application window inside it (the one with WM_STATE). The owner is the window's
// _NET_WM_PID, else the process the X-Resource extension names for the client that made it.
//
// One connection of its own, opened on first use; callable from any thread (one call at a time).
#include "platform/windowing/window_hit_testing.h"

#include <QString>

#include <memory>
#include <mutex>

namespace vl::platform {

class X11Connection;

class X11WindowHitTesting final : public WindowHitTesting {
public:
    // `display` empty: $DISPLAY.
    explicit X11WindowHitTesting(QString display = {});
    ~X11WindowHitTesting() override;

    std::optional<WindowHit> windowAt(QPointF point, const QSet<quint64>& ignoring) override;

private:
    struct State;
    QString m_display;
    std::mutex m_mutex;
    std::unique_ptr<State> m_state;
};

} // namespace vl::platform
