#include "platform/windowing/linux/x11_window_system.h"

#include "platform/xcb/linux/xcb_reply.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vl::platform {

namespace {

using xcb::internAtom;
using xcb::own;

// The 32-bit values of a property; empty when it is missing.
std::vector<uint32_t> propertyCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, uint32_t longs = 1024)
{
    auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<uint32_t>(values, values + count);
}

using SettleClock = std::chrono::steady_clock;
constexpr auto kSettlePollInterval = std::chrono::milliseconds(10);
constexpr auto kSettleStateWait = std::chrono::milliseconds(1000);
constexpr auto kSettleDeadline = std::chrono::milliseconds(1500);
// Readings in a row without change after which a moved window counts as settled.
constexpr int kSettleStillReadings = 5;
// Readings without any change after which the request is sent again.
constexpr int kSettleRepeatReadings = 25;
// Readings without change after which a window whose corner was already on the target counts as
// placed although its size did not change.
constexpr int kSettleSizeOnlyReadings = 30;

} // namespace

struct X11WindowSystem::Connection {
    xcb_connection_t* c = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    int screen = 0;
    xcb_window_t root = XCB_NONE;
    bool hasRandr = false;
    xcb_atom_t typeDock = XCB_ATOM_NONE;
    xcb_atom_t typeDesktop = XCB_ATOM_NONE;
    xcb_atom_t stateHidden = XCB_ATOM_NONE;

    ~Connection()
    {
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (c)
            xcb_disconnect(c);
    }
};

std::unique_ptr<X11WindowSystem> X11WindowSystem::connect(const QString& displayName)
{
    auto x = std::make_unique<Connection>();
    const QByteArray name = displayName.toLocal8Bit();
    x->c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &x->screen);
    if (xcb_connection_has_error(x->c))
        return nullptr;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(x->c, &x->ewmh);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&x->ewmh, cookies, nullptr))
        return nullptr;
    x->ewmhReady = true;
    if (x->screen < 0 || x->screen >= x->ewmh.nb_screens)
        return nullptr;
    x->root = x->ewmh.screens[x->screen]->root;
    x->typeDock = x->ewmh._NET_WM_WINDOW_TYPE_DOCK;
    x->typeDesktop = x->ewmh._NET_WM_WINDOW_TYPE_DESKTOP;
    x->stateHidden = x->ewmh._NET_WM_STATE_HIDDEN;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x->c, &xcb_randr_id);
    if (randr && randr->present) {
        auto version = own(xcb_randr_query_version_reply(x->c, xcb_randr_query_version(x->c, 1, 5), nullptr));
        x->hasRandr = version && (version->major_version > 1 || version->minor_version >= 5);
    }
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(std::move(x)));
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<Connection> connection)
    : m_x(std::move(connection))
{
}

X11WindowSystem::~X11WindowSystem() = default;

bool X11WindowSystem::isAvailable() const
{
    std::lock_guard lock(m_mutex);
    xcb_connection_t* c = m_x->c;
    const auto onRoot = propertyCardinals(c, m_x->root, m_x->ewmh._NET_SUPPORTING_WM_CHECK, 1);
    if (onRoot.empty() || onRoot.front() == XCB_NONE)
        return false;
    // A window manager that died leaves a stale id behind; the live check window names itself.
    const auto onCheck = propertyCardinals(c, onRoot.front(), m_x->ewmh._NET_SUPPORTING_WM_CHECK, 1);
    return !onCheck.empty() && onCheck.front() == onRoot.front();
}

std::vector<WindowSystemScreen> X11WindowSystem::rootScreensLocked() const
{
    std::vector<WindowSystemScreen> screens;
    for (const auto& monitor : rootMonitorsLocked())
        screens.push_back(monitor.screen);
    return screens;
}

std::vector<X11WindowSystem::RootMonitor> X11WindowSystem::rootMonitorsLocked() const
{
    xcb_connection_t* c = m_x->c;
    struct Monitor {
        QRect frame;
        bool primary = false;
        uint32_t name = 0;
    };
    std::vector<Monitor> monitors;
    if (m_x->hasRandr) {
        auto reply = own(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, m_x->root, 1), nullptr));
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                monitors.push_back({QRect(it.data->x, it.data->y, it.data->width, it.data->height),
                                    it.data->primary != 0, it.data->name});
            }
        }
    }
    // A monitor that holds another whole one is the output that the others split (xrandr
    // --setmonitor): the parts are the displays.
    std::vector<Monitor> parts;
    for (size_t i = 0; i < monitors.size(); ++i) {
        bool holdsAnother = false;
        for (size_t j = 0; j < monitors.size(); ++j)
            holdsAnother = holdsAnother
                || (j != i && monitors[i].frame.contains(monitors[j].frame) && monitors[i].frame != monitors[j].frame);
        if (!holdsAnother)
            parts.push_back(monitors[i]);
    }
    if (parts.size() != monitors.size() && !parts.empty()) {
        const bool primaryKept = std::any_of(parts.begin(), parts.end(), [](const Monitor& m) { return m.primary; });
        if (!primaryKept) {
            // The split output was the primary: its top-left part takes over.
            auto first = std::min_element(parts.begin(), parts.end(), [](const Monitor& a, const Monitor& b) {
                return std::pair(a.frame.y(), a.frame.x()) < std::pair(b.frame.y(), b.frame.x());
            });
            first->primary = true;
        }
        monitors = parts;
    }
    if (monitors.empty()) {
        const xcb_screen_t* screen = m_x->ewmh.screens[m_x->screen];
        monitors.push_back({QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels), true});
    }

    const auto current = propertyCardinals(c, m_x->root, m_x->ewmh._NET_CURRENT_DESKTOP, 1);
    const uint32_t desktop = current.empty() ? 0 : current.front();
    // Mutter and others publish one work area per monitor, in the monitors' order.
    const QByteArray gtkName = QByteArrayLiteral("_GTK_WORKAREAS_D") + QByteArray::number(desktop);
    const auto perMonitor = propertyCardinals(c, m_x->root, internAtom(c, gtkName.constData()));
    const auto workareas = propertyCardinals(c, m_x->root, m_x->ewmh._NET_WORKAREA);
    std::optional<QRect> workarea;
    if (workareas.size() >= (desktop + 1) * 4) {
        const uint32_t* a = workareas.data() + desktop * 4;
        workarea = QRect(static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3]));
    }

    std::vector<RootMonitor> screens;
    std::vector<RootMonitor> others;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const QRect frame = monitors[i].frame;
        QRect usable = frame;
        if (perMonitor.size() == monitors.size() * 4) {
            const uint32_t* a = perMonitor.data() + i * 4;
            usable = frame.intersected(
                QRect(static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3])));
        } else if (workarea) {
            usable = frame.intersected(*workarea);
        }
        if (usable.isEmpty())
            usable = frame;
        (monitors[i].primary && screens.empty() ? screens : others).push_back({monitors[i].name, {frame, usable}});
    }
    screens.insert(screens.end(), others.begin(), others.end());
    return screens;
}

QPoint X11WindowSystem::originLocked() const
{
    const auto screens = rootScreensLocked();
    return screens.empty() ? QPoint() : screens.front().frame.topLeft();
}

std::vector<WindowSystemScreen> X11WindowSystem::rootScreens() const
{
    std::lock_guard lock(m_mutex);
    return rootScreensLocked();
}

std::vector<X11WindowSystem::RootMonitor> X11WindowSystem::rootMonitors() const
{
    std::lock_guard lock(m_mutex);
    return rootMonitorsLocked();
}

QPoint X11WindowSystem::origin() const
{
    std::lock_guard lock(m_mutex);
    return originLocked();
}

std::vector<WindowSystemScreen> X11WindowSystem::screens() const
{
    std::lock_guard lock(m_mutex);
    auto screens = rootScreensLocked();
    const QPoint shift = screens.empty() ? QPoint() : screens.front().frame.topLeft();
    for (auto& screen : screens) {
        screen.frame.translate(-shift);
        screen.visibleFrame.translate(-shift);
    }
    return screens;
}

std::optional<ProcessId> X11WindowSystem::frontApplication() const
{
    std::lock_guard lock(m_mutex);
    const auto active = propertyCardinals(m_x->c, m_x->root, m_x->ewmh._NET_ACTIVE_WINDOW, 1);
    if (active.empty() || active.front() == XCB_NONE)
        return std::nullopt;
    const auto pid = propertyCardinals(m_x->c, active.front(), m_x->ewmh._NET_WM_PID, 1);
    if (pid.empty())
        return std::nullopt;
    return static_cast<ProcessId>(pid.front());
}

std::optional<WindowId> X11WindowSystem::focusedWindow(ProcessId pid) const
{
    std::lock_guard lock(m_mutex);
    const auto active = propertyCardinals(m_x->c, m_x->root, m_x->ewmh._NET_ACTIVE_WINDOW, 1);
    if (active.empty() || active.front() == XCB_NONE)
        return std::nullopt;
    const auto owner = propertyCardinals(m_x->c, active.front(), m_x->ewmh._NET_WM_PID, 1);
    if (owner.empty() || static_cast<ProcessId>(owner.front()) != pid)
        return std::nullopt;
    return static_cast<WindowId>(active.front());
}

std::optional<QRect> X11WindowSystem::rootFrameLocked(WindowId window) const
{
    xcb_connection_t* c = m_x->c;
    const auto id = static_cast<xcb_window_t>(window);
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr));
    auto position = own(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, m_x->root, 0, 0), nullptr));
    if (!geometry || !position)
        return std::nullopt;
    QRect frame(position->dst_x, position->dst_y, geometry->width, geometry->height);
    const auto extents = propertyCardinals(c, id, m_x->ewmh._NET_FRAME_EXTENTS, 4);
    if (extents.size() == 4) {
        const int left = static_cast<int>(extents[0]);
        const int right = static_cast<int>(extents[1]);
        const int top = static_cast<int>(extents[2]);
        const int bottom = static_cast<int>(extents[3]);
        frame.adjust(-left, -top, right, bottom);
    }
    return frame;
}

std::optional<QRect> X11WindowSystem::frame(WindowId window) const
{
    std::lock_guard lock(m_mutex);
    auto frame = rootFrameLocked(window);
    if (frame)
        frame->translate(-originLocked());
    return frame;
}

std::optional<WindowId> X11WindowSystem::windowAt(QPoint point) const
{
    std::lock_guard lock(m_mutex);
    const QPoint rootPoint = point + originLocked();
    auto stacking = propertyCardinals(m_x->c, m_x->root, m_x->ewmh._NET_CLIENT_LIST_STACKING);
    if (stacking.empty())
        stacking = propertyCardinals(m_x->c, m_x->root, m_x->ewmh._NET_CLIENT_LIST);
    // Bottom to top: the last window that holds the point is in front.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        const auto types = propertyCardinals(m_x->c, *it, m_x->ewmh._NET_WM_WINDOW_TYPE, 32);
        if (std::find(types.begin(), types.end(), m_x->typeDock) != types.end()
            || std::find(types.begin(), types.end(), m_x->typeDesktop) != types.end())
            continue;
        const auto states = propertyCardinals(m_x->c, *it, m_x->ewmh._NET_WM_STATE, 32);
        if (std::find(states.begin(), states.end(), m_x->stateHidden) != states.end())
            continue;
        const auto frame = rootFrameLocked(*it);
        if (frame && frame->contains(rootPoint))
            return static_cast<WindowId>(*it);
    }
    return std::nullopt;
}

std::optional<ProcessId> X11WindowSystem::processOf(WindowId window) const
{
    std::lock_guard lock(m_mutex);
    const auto pid = propertyCardinals(m_x->c, static_cast<xcb_window_t>(window), m_x->ewmh._NET_WM_PID, 1);
    if (pid.empty())
        return std::nullopt;
    return static_cast<ProcessId>(pid.front());
}

bool X11WindowSystem::hasStateLocked(WindowId window, bool* fullscreen) const
{
    const auto states = propertyCardinals(m_x->c, static_cast<xcb_window_t>(window), m_x->ewmh._NET_WM_STATE, 32);
    bool maximized = false;
    *fullscreen = false;
    for (const uint32_t state : states) {
        if (state == m_x->ewmh._NET_WM_STATE_MAXIMIZED_VERT || state == m_x->ewmh._NET_WM_STATE_MAXIMIZED_HORZ)
            maximized = true;
        if (state == m_x->ewmh._NET_WM_STATE_FULLSCREEN)
            *fullscreen = true;
    }
    return maximized || *fullscreen;
}

int X11WindowSystem::setFrame(WindowId window, const QRect& target)
{
    const auto id = static_cast<xcb_window_t>(window);
    QRect rootTarget;
    std::optional<QRect> before;
    {
        std::lock_guard lock(m_mutex);
        before = rootFrameLocked(window);
        if (!before)
            return noSuchWindow;
        rootTarget = target.translated(originLocked());
        bool fullscreen = false;
        if (hasStateLocked(window, &fullscreen)) {
            // The window manager ignores placements of a maximised window: restore it first.
            if (fullscreen)
                xcb_ewmh_request_change_wm_state(&m_x->ewmh, m_x->screen, id, XCB_EWMH_WM_STATE_REMOVE,
                                                 m_x->ewmh._NET_WM_STATE_FULLSCREEN, XCB_ATOM_NONE,
                                                 XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
            xcb_ewmh_request_change_wm_state(&m_x->ewmh, m_x->screen, id, XCB_EWMH_WM_STATE_REMOVE,
                                             m_x->ewmh._NET_WM_STATE_MAXIMIZED_VERT,
                                             m_x->ewmh._NET_WM_STATE_MAXIMIZED_HORZ, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
            xcb_flush(m_x->c);
        }
    }
    const auto stateDeadline = SettleClock::now() + kSettleStateWait;
    for (;;) {
        bool fullscreen = false;
        {
            std::lock_guard lock(m_mutex);
            if (!hasStateLocked(window, &fullscreen))
                break;
        }
        if (SettleClock::now() >= stateDeadline)
            return cannotComplete;
        std::this_thread::sleep_for(kSettlePollInterval);
    }

    {
        std::lock_guard lock(m_mutex);
        before = rootFrameLocked(window);
        if (!before)
            return noSuchWindow;
    }
    // The decorations the last request allowed for. A window the window manager has only just
    // taken in may get them after it is asked (openbox names them once it has framed the window):
    // then the request is made again, or the frame would end a title bar taller than the target.
    std::vector<uint32_t> requestedExtents;
    const auto extentsLocked = [&] { return propertyCardinals(m_x->c, id, m_x->ewmh._NET_FRAME_EXTENTS, 4); };
    const auto request = [&] {
        std::lock_guard lock(m_mutex);
        int left = 0, right = 0, top = 0, bottom = 0;
        const auto extents = extentsLocked();
        requestedExtents = extents;
        if (extents.size() == 4) {
            left = static_cast<int>(extents[0]);
            right = static_cast<int>(extents[1]);
            top = static_cast<int>(extents[2]);
            bottom = static_cast<int>(extents[3]);
        }
        const int width = std::max(1, rootTarget.width() - left - right);
        const int height = std::max(1, rootTarget.height() - top - bottom);
        const auto flags = static_cast<xcb_ewmh_moveresize_window_opt_flags_t>(
            XCB_EWMH_MOVERESIZE_WINDOW_X | XCB_EWMH_MOVERESIZE_WINDOW_Y | XCB_EWMH_MOVERESIZE_WINDOW_WIDTH
            | XCB_EWMH_MOVERESIZE_WINDOW_HEIGHT);
        // North-west gravity: x and y place the frame's outer corner, decorations included.
        xcb_ewmh_request_moveresize_window(&m_x->ewmh, m_x->screen, id, XCB_GRAVITY_NORTH_WEST,
                                           XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, flags,
                                           static_cast<uint32_t>(rootTarget.x()), static_cast<uint32_t>(rootTarget.y()),
                                           static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        xcb_flush(m_x->c);
    };
    request();

    // Wait until the window manager has placed it. The corner lands exactly (north-west
    // gravity); the size may stop short of the target (size increments) or go past it (minimum
    // size), so the frame counts as placed once its corner is on the target and it stays still:
    // briefly when its size changed too, longer when only the size could still be on its way.
    const auto deadline = SettleClock::now() + kSettleDeadline;
    QRect previous = *before;
    int still = 0;
    while (SettleClock::now() < deadline) {
        std::optional<QRect> now;
        bool decorationsChanged = false;
        {
            std::lock_guard lock(m_mutex);
            now = rootFrameLocked(window);
            decorationsChanged = now && extentsLocked() != requestedExtents;
        }
        if (!now)
            return noSuchWindow;
        if (decorationsChanged) {
            request();
            still = 0;
            previous = *now;
            std::this_thread::sleep_for(kSettlePollInterval);
            continue;
        }
        if (*now == rootTarget)
            break;
        still = (*now == previous) ? still + 1 : 0;
        previous = *now;
        const bool cornerPlaced = now->topLeft() == rootTarget.topLeft();
        if (cornerPlaced && still >= (now->size() != before->size() ? kSettleStillReadings : kSettleSizeOnlyReadings))
            break;
        // A window manager may drop a request that reaches it while it is still taking the
        // window in (openbox does, right after the window appears): ask again while it is not placed.
        if (!cornerPlaced && still > 0 && still % kSettleRepeatReadings == 0)
            request();
        std::this_thread::sleep_for(kSettlePollInterval);
    }
    return success;
}

std::optional<QPoint> X11WindowSystem::pointer() const
{
    std::lock_guard lock(m_mutex);
    auto reply = own(xcb_query_pointer_reply(m_x->c, xcb_query_pointer(m_x->c, m_x->root), nullptr));
    if (!reply)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y) - originLocked();
}

} // namespace vl::platform
