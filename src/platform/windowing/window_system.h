#pragma once

// Other applications' top-level windows as the window manager keeps them: which window is in
// front, where each sits (its outer frame, decorations included), the displays with the part of
// each that windows may use, and asking the window manager to give a window a new frame.
//
// Space: desktop pixels with the origin at the top-left corner of the primary display and y
// growing downward. Backends: SimulatedWindowSystem (tests, no desktop), InertWindowSystem
// (Wayland, where a client cannot place other applications' windows) and X11WindowSystem (EWMH,
// in vl_platform_linux).
//
// Every call may come from any thread (the window manager's own worker runs the moves); a
// backend serialises its access to the desktop itself.
#include "platform/workspace/running_application.h"
#include "platform/workspace/workspace_window.h"

#include <QPoint>
#include <QRect>

#include <optional>
#include <vector>

namespace vl::platform {

struct WindowSystemScreen {
    // The whole display.
    QRect frame;
    // The display minus what panels and docks reserve (the work area).
    QRect visibleFrame;

    friend bool operator==(const WindowSystemScreen&, const WindowSystemScreen&) = default;
};

class WindowSystem {
public:
    // The result codes of setFrame.
    static constexpr int success = 0;
    static constexpr int noSuchWindow = -25202;
    static constexpr int cannotComplete = -25204;

    virtual ~WindowSystem() = default;

    // Whether windows of other applications can be read and placed at all.
    virtual bool isAvailable() const = 0;
    // The displays, the primary first, then in the desktop's order.
    virtual std::vector<WindowSystemScreen> screens() const = 0;
    // The process of the window that has the keyboard; none without one.
    virtual std::optional<ProcessId> frontApplication() const = 0;
    // The window of that process that has the keyboard; none when the active window belongs to
    // another process or there is none.
    virtual std::optional<WindowId> focusedWindow(ProcessId pid) const = 0;
    // The top-most normal window whose frame holds the point; none over the desktop or a panel.
    virtual std::optional<WindowId> windowAt(QPoint point) const = 0;
    // The window's outer frame, decorations included; none when it is gone.
    virtual std::optional<QRect> frame(WindowId window) const = 0;
    // The process that shows the window; none when it is gone or does not say.
    virtual std::optional<ProcessId> processOf(WindowId window) const = 0;
    // Asks the window manager to give the window this outer frame: a maximised or full-screen
    // window is first taken out of that state. Returns once the window manager has applied it (or
    // a bounded wait ran out): success, or an error code. The window may land near the frame
    // rather than on it (size increments, minimum sizes): read it back to know where.
    virtual int setFrame(WindowId window, const QRect& frame) = 0;
    // The pointer, in this space.
    virtual std::optional<QPoint> pointer() const = 0;
    // Where this space's origin lies in the desktop's global coordinates (Qt's screen space).
    virtual QPoint origin() const { return {}; }
};

// Under Wayland: nothing to read, nothing to place.
class InertWindowSystem final : public WindowSystem {
public:
    bool isAvailable() const override { return false; }
    std::vector<WindowSystemScreen> screens() const override { return {}; }
    std::optional<ProcessId> frontApplication() const override { return std::nullopt; }
    std::optional<WindowId> focusedWindow(ProcessId) const override { return std::nullopt; }
    std::optional<WindowId> windowAt(QPoint) const override { return std::nullopt; }
    std::optional<QRect> frame(WindowId) const override { return std::nullopt; }
    std::optional<ProcessId> processOf(WindowId) const override { return std::nullopt; }
    int setFrame(WindowId, const QRect&) override { return cannotComplete; }
    std::optional<QPoint> pointer() const override { return std::nullopt; }
};

} // namespace vl::platform
