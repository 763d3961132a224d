#include "platform/windowing/window_system_on_first_use.h"

namespace vl::platform {

WindowSystemOnFirstUse::WindowSystemOnFirstUse(Make make)
    : m_make(std::move(make))
{
}

WindowSystem& WindowSystemOnFirstUse::system() const
{
    std::call_once(m_once, [this] {
        if (m_make)
            m_system = std::exchange(m_make, {})();
        if (!m_system)
            m_system = std::make_shared<InertWindowSystem>();
        m_made = true;
    });
    return *m_system;
}

bool WindowSystemOnFirstUse::isMade() const
{
    return m_made;
}

bool WindowSystemOnFirstUse::isAvailable() const
{
    return system().isAvailable();
}

std::vector<WindowSystemScreen> WindowSystemOnFirstUse::screens() const
{
    return system().screens();
}

std::optional<ProcessId> WindowSystemOnFirstUse::frontApplication() const
{
    return system().frontApplication();
}

std::optional<WindowId> WindowSystemOnFirstUse::focusedWindow(ProcessId pid) const
{
    return system().focusedWindow(pid);
}

std::optional<WindowId> WindowSystemOnFirstUse::windowAt(QPoint point) const
{
    return system().windowAt(point);
}

std::optional<QRect> WindowSystemOnFirstUse::frame(WindowId window) const
{
    return system().frame(window);
}

std::optional<ProcessId> WindowSystemOnFirstUse::processOf(WindowId window) const
{
    return system().processOf(window);
}

int WindowSystemOnFirstUse::setFrame(WindowId window, const QRect& frame)
{
    return system().setFrame(window, frame);
}

std::optional<QPoint> WindowSystemOnFirstUse::pointer() const
{
    return system().pointer();
}

QPoint WindowSystemOnFirstUse::origin() const
{
    return system().origin();
}

} // namespace vl::platform
