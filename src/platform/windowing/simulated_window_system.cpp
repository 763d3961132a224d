#include "platform/windowing/simulated_window_system.h"

#include <algorithm>

namespace vl::platform {

namespace {

int steppedSize(int wanted, int base, int step, int minimum)
{
    int size = wanted;
    if (step > 0 && size > base)
        size = base + (size - base) / step * step;
    return std::max(size, minimum);
}

} // namespace

bool SimulatedWindowSystem::isAvailable() const
{
    std::lock_guard lock(m_mutex);
    return m_available;
}

std::vector<WindowSystemScreen> SimulatedWindowSystem::screens() const
{
    std::lock_guard lock(m_mutex);
    return m_screens;
}

std::optional<ProcessId> SimulatedWindowSystem::frontApplication() const
{
    std::lock_guard lock(m_mutex);
    if (!m_active)
        return std::nullopt;
    for (const auto& window : m_windows)
        if (window.id == *m_active)
            return window.pid;
    return std::nullopt;
}

std::optional<WindowId> SimulatedWindowSystem::focusedWindow(ProcessId pid) const
{
    std::lock_guard lock(m_mutex);
    if (!m_active)
        return std::nullopt;
    for (const auto& window : m_windows)
        if (window.id == *m_active && window.pid == pid)
            return window.id;
    return std::nullopt;
}

std::optional<WindowId> SimulatedWindowSystem::windowAt(QPoint point) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& window : m_windows)
        if (window.frame.contains(point))
            return window.id;
    return std::nullopt;
}

std::optional<QRect> SimulatedWindowSystem::frame(WindowId id) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& window : m_windows)
        if (window.id == id)
            return window.frame;
    return std::nullopt;
}

std::optional<ProcessId> SimulatedWindowSystem::processOf(WindowId id) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& window : m_windows)
        if (window.id == id)
            return window.pid;
    return std::nullopt;
}

int SimulatedWindowSystem::setFrame(WindowId id, const QRect& frame)
{
    std::lock_guard lock(m_mutex);
    m_requests.emplace_back(id, frame);
    if (!m_available)
        return cannotComplete;
    for (auto& window : m_windows) {
        if (window.id != id)
            continue;
        window.isMaximized = false;
        if (window.refusesSize) {
            window.frame.moveTopLeft(frame.topLeft());
            return refusedSize;
        }
        const int width = steppedSize(frame.width(), window.baseSize.width(), window.sizeIncrement.width(),
                                  window.minimumSize.width());
        const int height = steppedSize(frame.height(), window.baseSize.height(), window.sizeIncrement.height(),
                                   window.minimumSize.height());
        window.frame = QRect(frame.topLeft(), QSize(width, height));
        return success;
    }
    return noSuchWindow;
}

std::optional<QPoint> SimulatedWindowSystem::pointer() const
{
    std::lock_guard lock(m_mutex);
    return m_pointer;
}

void SimulatedWindowSystem::setAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_available = available;
}

void SimulatedWindowSystem::setScreens(std::vector<WindowSystemScreen> screens)
{
    std::lock_guard lock(m_mutex);
    m_screens = std::move(screens);
}

void SimulatedWindowSystem::addWindow(const Window& window)
{
    std::lock_guard lock(m_mutex);
    m_windows.insert(m_windows.begin(), window);
}

void SimulatedWindowSystem::setActiveWindow(std::optional<WindowId> window)
{
    std::lock_guard lock(m_mutex);
    m_active = window;
}

void SimulatedWindowSystem::moveWindow(WindowId id, const QRect& frame)
{
    std::lock_guard lock(m_mutex);
    for (auto& window : m_windows)
        if (window.id == id)
            window.frame = frame;
}

void SimulatedWindowSystem::setPointer(std::optional<QPoint> pointer)
{
    std::lock_guard lock(m_mutex);
    m_pointer = pointer;
}

std::optional<SimulatedWindowSystem::Window> SimulatedWindowSystem::window(WindowId id) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& window : m_windows)
        if (window.id == id)
            return window;
    return std::nullopt;
}

std::vector<std::pair<WindowId, QRect>> SimulatedWindowSystem::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

} // namespace vl::platform
