#pragma once

// A window system held in memory for tests: displays, windows front to back, the active window
// and the pointer. Placing a window follows what window managers do with the hints a client
// sets: a maximised window leaves that state first, a size in steps (terminals) is rounded down
// to the nearest step, a minimum size is kept, and a window that refuses to be resized only moves.
//
// Thread-safe: the window manager moves windows from its own worker while a test reads them.
#include "platform/windowing/window_system.h"

#include <QSize>

#include <mutex>

namespace vl::platform {

class SimulatedWindowSystem final : public WindowSystem {
public:
    struct Window {
        WindowId id = 0;
        ProcessId pid = 0;
        QRect frame;
        // Sizes go in these steps above the base size (0: any size).
        QSize sizeIncrement;
        QSize baseSize;
        QSize minimumSize;
        bool isMaximized = false;
        // The window takes every position but keeps its size; setFrame reports the refusal.
        bool refusesSize = false;
    };
    static constexpr int refusedSize = -25200;

    bool isAvailable() const override;
    std::vector<WindowSystemScreen> screens() const override;
    std::optional<ProcessId> frontApplication() const override;
    std::optional<WindowId> focusedWindow(ProcessId pid) const override;
    std::optional<WindowId> windowAt(QPoint point) const override;
    std::optional<QRect> frame(WindowId window) const override;
    std::optional<ProcessId> processOf(WindowId window) const override;
    int setFrame(WindowId window, const QRect& frame) override;
    std::optional<QPoint> pointer() const override;

    void setAvailable(bool available);
    void setScreens(std::vector<WindowSystemScreen> screens);
    // Adds the window in front of the others.
    void addWindow(const Window& window);
    void setActiveWindow(std::optional<WindowId> window);
    // Moves the window as a user dragging its title bar would.
    void moveWindow(WindowId window, const QRect& frame);
    void setPointer(std::optional<QPoint> pointer);
    std::optional<Window> window(WindowId window) const;
    // Every setFrame call so far, in order.
    std::vector<std::pair<WindowId, QRect>> requests() const;

private:
    mutable std::mutex m_mutex;
    bool m_available = true;
    std::vector<WindowSystemScreen> m_screens;
    // Front to back.
    std::vector<Window> m_windows;
    std::optional<WindowId> m_active;
    std::optional<QPoint> m_pointer;
    std::vector<std::pair<WindowId, QRect>> m_requests;
};

} // namespace vl::platform
