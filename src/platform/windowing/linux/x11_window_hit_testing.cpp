#include "platform/windowing/linux/x11_window_hit_testing.h"

#include "platform/input/linux/x11_connection.h"
#include "platform/xcb/linux/xcb_extension_libraries.h"
#include "platform/xcb/linux/xcb_reply.h"

#include <xcb/shape.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vl::platform {

namespace {

// How deep below a frame the application window may sit (frames nest a few levels at most).
constexpr int kMaximumClientDepth = 4;

} // namespace

struct X11WindowHitTesting::State {
    std::unique_ptr<X11Connection> connection;
    bool hasShape = false;
    bool hasResource = false;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
    xcb_atom_t typeAtom = XCB_ATOM_NONE;
    xcb_atom_t dndType = XCB_ATOM_NONE;

    xcb_connection_t* c() const { return connection->get(); }

    std::vector<xcb_window_t> childrenTopFirst(xcb_window_t window) const
    {
        const auto tree = xcb::own(xcb_query_tree_reply(c(), xcb_query_tree(c(), window), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_window_t> result(children, children + count);
        // The server lists them bottom first.
        std::reverse(result.begin(), result.end());
        return result;
    }

    bool hasProperty(xcb_window_t window, xcb_atom_t property) const
    {
        const auto reply = xcb::own(xcb_get_property_reply(
            c(), xcb_get_property(c(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
        return reply && reply->type != XCB_ATOM_NONE;
    }

    std::optional<quint32> cardinal(xcb_window_t window, xcb_atom_t property) const
    {
        const auto reply = xcb::own(
            xcb_get_property_reply(c(), xcb_get_property(c(), 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    }

    bool isDragFeedback(xcb_window_t window) const
    {
        if (dndType == XCB_ATOM_NONE)
            return false;
        const auto reply = xcb::own(
            xcb_get_property_reply(c(), xcb_get_property(c(), 0, window, typeAtom, XCB_ATOM_ATOM, 0, 16), nullptr));
        if (!reply || reply->format != 32)
            return false;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        return std::find(atoms, atoms + count, dndType) != atoms + count;
    }

    // Whether the window is shown and takes a click at the root point.
    bool takesClick(xcb_window_t window, int x, int y) const
    {
        const auto attributes =
            xcb::own(xcb_get_window_attributes_reply(c(), xcb_get_window_attributes(c(), window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return false;
        const auto geometry = xcb::own(xcb_get_geometry_reply(c(), xcb_get_geometry(c(), window), nullptr));
        if (!geometry)
            return false;
        // Top-level windows sit directly on the root: their position is in root coordinates.
        const int left = geometry->x + geometry->border_width;
        const int top = geometry->y + geometry->border_width;
        const int localX = x - left;
        const int localY = y - top;
        if (localX < 0 || localY < 0 || localX >= geometry->width || localY >= geometry->height)
            return false;
        if (!hasShape)
            return true;
        const auto rectangles = xcb::own(xcb_shape_get_rectangles_reply(
            c(), xcb_shape_get_rectangles(c(), window, XCB_SHAPE_SK_INPUT), nullptr));
        if (!rectangles)
            return true;
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(rectangles.get());
        const int count = xcb_shape_get_rectangles_rectangles_length(rectangles.get());
        for (int i = 0; i < count; ++i) {
            if (localX >= rects[i].x && localY >= rects[i].y && localX < rects[i].x + int(rects[i].width)
                && localY < rects[i].y + int(rects[i].height))
                return true;
        }
        return false;
    }

    // The application window of a top-level window: itself when it has WM_STATE, else the first
    // descendant that has it; the window itself when none does (popups, override-redirect).
    xcb_window_t client(xcb_window_t window, int depth = 0) const
    {
        if (wmState == XCB_ATOM_NONE || hasProperty(window, wmState))
            return window;
        if (depth >= kMaximumClientDepth)
            return XCB_WINDOW_NONE;
        for (xcb_window_t child : childrenTopFirst(window)) {
            const xcb_window_t found = client(child, depth + 1);
            if (found != XCB_WINDOW_NONE && hasProperty(found, wmState))
                return found;
        }
        return depth == 0 ? window : xcb_window_t(XCB_WINDOW_NONE);
    }

    std::optional<qint32> owner(xcb_window_t window) const
    {
        if (const std::optional<quint32> pid = cardinal(window, pidAtom); pid && *pid > 0)
            return qint32(*pid);
        if (!hasResource)
            return std::nullopt;
        // hasResource: the library is open.
        const xcb::ResourceLibrary& res = *xcb::resourceLibrary();
        xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        const auto reply = xcb::own(res.queryClientIdsReply(c(), res.queryClientIds(c(), 1, &wanted), nullptr));
        if (!reply)
            return std::nullopt;
        for (auto it = res.clientIdsIterator(reply.get()); it.rem; res.clientIdValueNext(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
                && res.clientIdValueValueLength(it.data) >= 1) {
                const quint32 pid = *res.clientIdValueValue(it.data);
                if (pid > 0)
                    return qint32(pid);
            }
        }
        return std::nullopt;
    }
};

X11WindowHitTesting::X11WindowHitTesting(QString display)
    : m_display(std::move(display))
{
}

X11WindowHitTesting::~X11WindowHitTesting() = default;

std::optional<WindowHit> X11WindowHitTesting::windowAt(QPointF point, const QSet<quint64>& ignoring)
{
    std::lock_guard lock(m_mutex);
    if (!m_state || !m_state->connection->isUsable()) {
        auto state = std::make_unique<State>();
        state->connection = std::make_unique<X11Connection>(m_display);
        if (!state->connection->isUsable())
            return std::nullopt;
        xcb_connection_t* c = state->c();
        state->hasShape = state->connection->hasExtension(&xcb_shape_id);
        const xcb::ResourceLibrary* res = xcb::resourceLibrary();
        state->hasResource = res && state->connection->hasExtension(res->id);
        if (state->hasResource) {
            const auto version = xcb::own(res->queryVersionReply(c, res->queryVersion(c, 1, 2), nullptr));
            state->hasResource = version && (version->server_major > 1 || version->server_minor >= 2);
        }
        state->wmState = xcb::internAtom(c, "WM_STATE");
        state->pidAtom = xcb::internAtom(c, "_NET_WM_PID");
        state->typeAtom = xcb::internAtom(c, "_NET_WM_WINDOW_TYPE");
        state->dndType = xcb::internAtom(c, "_NET_WM_WINDOW_TYPE_DND");
        m_state = std::move(state);
    }
    const int x = int(std::floor(point.x()));
    const int y = int(std::floor(point.y()));
    for (xcb_window_t window : m_state->childrenTopFirst(m_state->connection->root())) {
        if (ignoring.contains(window) || !m_state->takesClick(window, x, y))
            continue;
        const xcb_window_t client = m_state->client(window);
        if (ignoring.contains(client) || m_state->isDragFeedback(window) || m_state->isDragFeedback(client))
            continue;
        std::optional<qint32> pid = m_state->owner(client);
        if (!pid && client != window)
            pid = m_state->owner(window);
        return WindowHit{client, pid};
    }
    return std::nullopt;
}

} // namespace vl::platform
