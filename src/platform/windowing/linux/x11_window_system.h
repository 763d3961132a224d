#pragma once

// Other applications' windows on an X11 desktop, through the window manager (EWMH), on a
// connection of its own:
// - the front window from _NET_ACTIVE_WINDOW and its process from _NET_WM_PID;
// - a window's outer frame: its client area in root coordinates grown by _NET_FRAME_EXTENTS;
// - placing: a maximised or full-screen window is first taken out of that state with a
//   _NET_WM_STATE request, then a _NET_MOVERESIZE_WINDOW request (north-west gravity, so x and y
//   are the frame's corner; width and height those of the client area) lets the window manager
//   apply it with the window's own size increments and minimum size; the call waits (bounded)
//   until the frame has settled;
// - displays: the RandR monitors (the primary first), each intersected with the work area: the
//   per-monitor _GTK_WORKAREAS_D<n> where the desktop sets it, else _NET_WORKAREA.
// Coordinates are shifted so that the primary monitor's top-left corner is the origin.
//
// Thread-safe: one lock around each exchange with the server.
#include "platform/windowing/window_system.h"

#include <QString>

#include <cstdint>

#include <memory>
#include <mutex>

namespace vl::platform {

class X11WindowSystem final : public WindowSystem {
public:
    // Connects to `displayName` (DISPLAY when empty); none when no X server answers.
    static std::unique_ptr<X11WindowSystem> connect(const QString& displayName = {});
    ~X11WindowSystem() override;

    bool isAvailable() const override;
    std::vector<WindowSystemScreen> screens() const override;
    std::optional<ProcessId> frontApplication() const override;
    std::optional<WindowId> focusedWindow(ProcessId pid) const override;
    std::optional<WindowId> windowAt(QPoint point) const override;
    std::optional<QRect> frame(WindowId window) const override;
    std::optional<ProcessId> processOf(WindowId window) const override;
    int setFrame(WindowId window, const QRect& frame) override;
    std::optional<QPoint> pointer() const override;
    QPoint origin() const override;

    // The screens in root coordinates, unshifted.
    std::vector<WindowSystemScreen> rootScreens() const;

    // The same displays in the same order, each with the name atom of its RandR monitor (0 for
    // the whole screen of a server without monitors): the identity that capture keeps.
    struct RootMonitor {
        uint32_t name = 0;
        WindowSystemScreen screen;
        friend bool operator==(const RootMonitor&, const RootMonitor&) = default;
    };
    std::vector<RootMonitor> rootMonitors() const;

private:
    struct Connection;
    explicit X11WindowSystem(std::unique_ptr<Connection> connection);

    std::vector<WindowSystemScreen> rootScreensLocked() const;
    std::vector<RootMonitor> rootMonitorsLocked() const;
    QPoint originLocked() const;
    std::optional<QRect> rootFrameLocked(WindowId window) const;
    bool hasStateLocked(WindowId window, bool* fullscreen) const;

    std::unique_ptr<Connection> m_x;
    mutable std::mutex m_mutex;
};

} // namespace vl::platform
