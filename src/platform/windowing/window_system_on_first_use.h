#pragma once

// A window system made the first time anybody asks it anything: a start with window management on
// does not open its desktop connection (and read the window manager's atoms and the displays)
// before a window is moved or read. A maker that makes none leaves a system that reads and places
// nothing, as under Wayland. Every call may come from any thread; the system is made once.
#include "platform/windowing/window_system.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace vl::platform {

class WindowSystemOnFirstUse final : public WindowSystem {
public:
    using Make = std::function<std::shared_ptr<WindowSystem>()>;

    explicit WindowSystemOnFirstUse(Make make);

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

    // Whether the system has been made (by a first question).
    bool isMade() const;

private:
    WindowSystem& system() const;

    mutable std::once_flag m_once;
    mutable Make m_make;
    mutable std::shared_ptr<WindowSystem> m_system;
    mutable std::atomic<bool> m_made = false;
};

} // namespace vl::platform
