#pragma once

// The topmost window of the desktop that would take a click at a point, and the process that
// owns it. Windows that are not shown, that let clicks through (an empty input shape), that are
// being dragged (drag-and-drop feedback) or that the caller asks to ignore are looked through.
// Popup menus count: they are windows like any other.
//
// Safe to call from any thread; every call is a few synchronous requests to the display.
#include <QPointF>
#include <QSet>

#include <optional>

namespace vl::platform {

struct WindowHit {
    // The window that takes the click (for a window manager's frame, the application window in it).
    quint64 window = 0;
    // Its owner; none when the window names no process and none can be found for it.
    std::optional<qint32> ownerProcess;

    friend bool operator==(const WindowHit&, const WindowHit&) = default;
};

class WindowHitTesting {
public:
    virtual ~WindowHitTesting() = default;
    // `ignoring`: window ids to look through (the program's own click-through overlays).
    virtual std::optional<WindowHit> windowAt(QPointF point, const QSet<quint64>& ignoring) = 0;
};

} // namespace vl::platform
